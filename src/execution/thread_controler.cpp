#include <memory>
#include <new>
#include <system_error>

#include "tarnwick/execution.h"
#include "tarnwick/log.h"

namespace tarnwick {

ThreadControler::~ThreadControler() {
    if (running_) stop();
    // A stop from inside a delivery may still be ending: the lock and the
    // condition go only once it has let go of them.
    std::unique_lock<std::mutex> lock(mutex_);
    stopped_.wait(lock, [this] { return !stopping_; });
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
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!stopping_) break;
        // Another thread stops the workers. A worker (a delivery that stops
        // the service) must not wait for that stop, which may be waiting for
        // it; anyone else waits for it to end, then stops what was started
        // meanwhile.
        if (SoapThread::on_worker_thread()) return;
        stopped_.wait(lock, [this] { return !stopping_; });
    }
    if (!running_) return;
    // The list is taken whole; the service counts as running until its
    // workers have ended.
    std::vector<std::shared_ptr<SoapThread>> stopping;
    stopping.swap(threads_);
    stopping_ = true;
    lock.unlock();
    for (const std::shared_ptr<SoapThread>& thread : stopping) thread->stop(true);
    // A given-up worker keeps its own reference until its thread ends.
    stopping.clear();
    LogManager::log().puts(Log::FINE, "ThreadControler::stop() All threads done");
    lock.lock();
    stopping_ = false;
    running_ = !threads_.empty();  // a start while this stop ran
    // Under the lock: a waiter may destroy the controller as soon as it has
    // it, and this may be a worker's thread that goes on afterwards.
    stopped_.notify_all();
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
