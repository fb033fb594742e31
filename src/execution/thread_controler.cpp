#include <atomic>
#include <condition_variable>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "platform/mutex.h"
#include "platform/thread_annotations.h"
#include "tarnwick/execution.h"
#include "tarnwick/log.h"

namespace tarnwick {

// Hidden: a class nested in an exported one is exported with it otherwise.
struct TARNWICK_HIDDEN ThreadControler::Impl {
    // A copy of the workers, taken under the lock.
    std::vector<std::shared_ptr<SoapThread>> workers() const EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        return threads_;
    }
    // Waits until no stop is in progress.
    void wait_stopped(MutexLock& lock) REQUIRES(mutex_) {
        lock.wait(stopped_, [this]() REQUIRES(mutex_) { return !stopping_; });
    }

    mutable Mutex mutex_;
    std::condition_variable stopped_;  // a stop in progress ended
    std::vector<std::shared_ptr<SoapThread>> threads_ GUARDED_BY(mutex_);
    bool stopping_ GUARDED_BY(mutex_) = false;
    std::atomic<bool> running_{false};
};

ThreadControler::ThreadControler() : impl_(std::make_unique<Impl>()) {}

ThreadControler::~ThreadControler() {
    if (impl_->running_) stop();
    // A stop from inside a delivery may still be ending: the lock and the
    // condition go only once it has let go of them.
    MutexLock lock(impl_->mutex_);
    impl_->wait_stopped(lock);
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
        MutexLock lock(impl_->mutex_);
        if (!thread->resume()) return false;
        impl_->threads_.push_back(std::move(thread));
        impl_->running_ = true;
    }
    log.puts(Log::FINE, "ThreadControler::start() finish");
    return true;
}

void ThreadControler::stop() { stop(SoapThread::STOP_WAIT_MSEC); }

void ThreadControler::stop(int wait_msec) {
    Impl& impl = *impl_;
    std::vector<std::shared_ptr<SoapThread>> stopping;
    {
        MutexLock lock(impl.mutex_);
        for (;;) {
            if (!impl.stopping_) break;
            // Another thread stops the workers. A worker (a delivery that stops
            // the service) must not wait for that stop, which may be waiting
            // for it; anyone else waits for it to end, then stops what was
            // started meanwhile.
            if (SoapThread::on_worker_thread()) return;
            impl.wait_stopped(lock);
        }
        if (!impl.running_) return;
        // The list is taken whole; the service counts as running until its
        // workers have ended.
        stopping.swap(impl.threads_);
        impl.stopping_ = true;
    }
    for (const std::shared_ptr<SoapThread>& thread : stopping) thread->stop(true, wait_msec);
    // A given-up worker keeps its own reference until its thread ends.
    stopping.clear();
    LogManager::log().puts(Log::FINE, "ThreadControler::stop() All threads done");
    MutexLock lock(impl.mutex_);
    impl.stopping_ = false;
    impl.running_ = !impl.threads_.empty();  // a start while this stop ran
    // Under the lock: a waiter may destroy the controller as soon as it has
    // it, and this may be a worker's thread that goes on afterwards.
    impl.stopped_.notify_all();
}

bool ThreadControler::is_run() const { return impl_->running_.load(); }

std::size_t ThreadControler::get_thread_count() const {
    MutexLock lock(impl_->mutex_);
    return impl_->threads_.size();
}

bool ThreadControler::cancel_request(int req_id) {
    Log& log = LogManager::log();
    log.puts(Log::INFO, "ThreadControler::cancel_request(id[%d])", req_id);
    bool found = false;
    for (const std::shared_ptr<SoapThread>& thread : impl_->workers()) {
        if (thread->cancel_request(req_id)) {
            found = true;
            break;
        }
    }
    log.puts(Log::INFO, "ThreadControler::cancel_request() %s", found ? "OK" : "NG");
    return found;
}

void ThreadControler::wake_workers() {
    for (const std::shared_ptr<SoapThread>& thread : impl_->workers()) thread->wake();
}

}  // namespace tarnwick
