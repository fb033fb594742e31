#include <memory>
#include <new>
#include <system_error>

#include "tarnwick/execution.h"
#include "tarnwick/log.h"

namespace tarnwick {

ThreadControler::~ThreadControler() {
    if (running_) stop();
}

bool ThreadControler::start(MfpSoapClient& client, unsigned int count) {
    Log& log = LogManager::log();
    log.puts(Log::FINE, "ThreadControler::start() ...creating threads...");
    for (unsigned int i = 0; i < count; ++i) {
        std::shared_ptr<SoapThread> thread;
        try {
            thread = std::make_shared<SoapThread>();
        } catch (const std::system_error&) {
            return false;  // no event descriptor left: the worker cannot exist
        }
        thread->set_mfp_soap_client(client);
        if (!thread->resume()) return false;
        threads_.push_back(std::move(thread));
        running_ = true;
    }
    log.puts(Log::FINE, "ThreadControler::start() finish");
    return true;
}

void ThreadControler::stop() {
    if (!running_) return;
    for (const std::shared_ptr<SoapThread>& thread : threads_) thread->stop(true);
    running_ = false;
    // An abandoned worker keeps its own reference until its thread ends.
    threads_.clear();
    LogManager::log().puts(Log::FINE, "ThreadControler::stop() All threads done");
}

bool ThreadControler::cancel_request(int req_id) {
    Log& log = LogManager::log();
    log.puts(Log::INFO, "ThreadControler::cancel_request(id[%d])", req_id);
    bool found = false;
    for (const std::shared_ptr<SoapThread>& thread : threads_) {
        if (thread->cancel_request(req_id)) {
            found = true;
            break;
        }
    }
    log.puts(Log::INFO, "ThreadControler::cancel_request() %s", found ? "OK" : "NG");
    return found;
}

}  // namespace tarnwick
