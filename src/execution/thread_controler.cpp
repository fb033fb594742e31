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
        std::lock_guard<std::mutex> lock(mutex_);
        if (!thread->resume()) return false;
        threads_.push_back(std::move(thread));
        running_ = true;
    }
    log.puts(Log::FINE, "ThreadControler::start() finish");
    return true;
}

void ThreadControler::stop() {
    std::vector<std::shared_ptr<SoapThread>> stopping;
    {
        // The list is taken whole, so that a stop from inside a delivery,
        // while this one waits for that very worker, finds nothing to do.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) return;
        stopping.swap(threads_);
        running_ = false;
    }
    for (const std::shared_ptr<SoapThread>& thread : stopping) thread->stop(true);
    // A given-up worker keeps its own reference until its thread ends.
    stopping.clear();
    LogManager::log().puts(Log::FINE, "ThreadControler::stop() All threads done");
}

std::vector<std::shared_ptr<SoapThread>> ThreadControler::workers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
}

std::size_t ThreadControler::get_thread_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size();
}

bool ThreadControler::cancel_request(int req_id) {
    Log& log = LogManager::log();
    log.puts(Log::INFO, "ThreadControler::cancel_request(id[%d])", req_id);
    bool found = false;
    for (const std::shared_ptr<SoapThread>& thread : workers()) {
        if (thread->cancel_request(req_id)) {
            found = true;
            break;
        }
    }
    log.puts(Log::INFO, "ThreadControler::cancel_request() %s", found ? "OK" : "NG");
    return found;
}

void ThreadControler::wake_workers() {
    for (const std::shared_ptr<SoapThread>& thread : workers()) thread->wake();
}

}  // namespace tarnwick
