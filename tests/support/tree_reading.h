#pragma once

#include <memory>
#include <string>
#include <vector>

#include "execution/soap_response.h"
#include "platform/com_error.h"
#include "support/log_capture.h"
#include "support/result_description.h"
#include "tarnwick/request.h"
#include "tarnwick/result.h"

namespace tarnwick::testing {

// An answer read as the exchange reads it from the tree: the parsed
// envelope, then the result's own reader; the result described, and the
// log lines the reading wrote.
struct TreeReading {
    std::string result;  // "not an envelope" when the answer is none, "refused: " and why
                         // when its references cannot be resolved
    std::vector<std::string> lines;
    std::vector<std::string> errors;  // the lines at ERR
};

inline TreeReading read_by_tree(SERVICE_ID service, const std::string& answer) {
    LogCapture log;
    TreeReading reading;
    SoapResponse response;
    try {
        response.load(answer);
    } catch (const ComError&) {
        reading.result = "not an envelope";
        return reading;
    }
    try {
        response.body();
    } catch (const ComError& e) {
        reading.result = "refused: " + e.message();
        return reading;
    }
    const RequestInfo request(service, 1, "127.0.0.1");
    std::unique_ptr<ResultInfo> result(ResultInfo::create_result_info(request));
    result->load_xml(response.body());
    reading.result = describe(*result);
    reading.lines = log.messages();
    reading.errors = log.messages_at("ERR  ");
    return reading;
}

}  // namespace tarnwick::testing
