#pragma once

namespace tarnwick {

class RequestInfo;
class SoapWorker;

// The thumbnail request (service id 18) on the worker's thread: one SOAP call
// per document name of the request's list, in list order, each image written
// into the download directory and delivered as it comes. A cancel ends the
// loop with one cancel result; a given-up worker ends it quietly.
class ThumbnailLoop {
  public:
    ThumbnailLoop(SoapWorker& worker, RequestInfo& request);
    // True when every thumbnail was answered.
    bool run();

  private:
    SoapWorker& worker_;
    RequestInfo& request_;
};

}  // namespace tarnwick
