#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "execution/soap_connector.h"

namespace tarnwick {

class ClientGate;
class ComError;
class RequestInfo;
class ResultInfo;
class SoapResponse;
struct WorkSettings;

// One worker's SOAP exchanges: builds the envelope of a request, posts it on
// the worker's kept connection, logs the answer and turns it into the
// request's result (a normal response, a fault or an error result). Runs on
// the worker's thread; reads the settings the worker took for the current
// request, and sends nothing once the worker is given up.
class SoapExchange {
  public:
    SoapExchange(const ClientGate& gate, const WorkSettings& settings);
    ~SoapExchange();
    SoapExchange(const SoapExchange&) = delete;
    SoapExchange& operator=(const SoapExchange&) = delete;

    // The exchange; a new result for the caller, or null when no result can
    // be made (the request then ends without one).
    std::unique_ptr<ResultInfo> soap_function(RequestInfo& request);
    // The answer parsed into a tree: its fault, or the result's reader.
    std::unique_ptr<ResultInfo> read_tree(RequestInfo& request, SoapResponse& response,
                                          std::string& answer);
    std::unique_ptr<ResultInfo> create_SoapFaultResult(RequestInfo& request,
                                                       const SoapResponse& response);
    std::unique_ptr<ResultInfo> create_ExceptionResult(RequestInfo& request, const ComError& error);
    // Logs a response in pieces, elements named *Password masked.
    void put_soap_log(const char* text);
    // Closes the kept connection (the worker's thread ends).
    void close();
    // The memory kept for the next exchange (the answer buffer), and its
    // release down to keep bytes; between exchanges only.
    std::size_t kept_bytes() const;
    std::size_t release_memory(std::size_t keep);

  private:
    // The connector's post, shown to the settings' observer when one is set.
    std::string& post(const RequestInfo& request, const std::string& envelope,
                      const SoapConnector::Options& options);

    const ClientGate& gate_;
    const WorkSettings& settings_;
    std::unique_ptr<SoapConnector> connector_;  // kept between requests
};

}  // namespace tarnwick
