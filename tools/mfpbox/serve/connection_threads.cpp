#include "serve/connection_threads.h"

#include <utility>

namespace mfpbox::serve {

ConnectionThreads::~ConnectionThreads() { shutdown(); }

void ConnectionThreads::enqueue(std::function<void()> fn) {
    {
        Lock lock(mutex_);
        jobs_.push_back(std::move(fn));
        if (jobs_.size() > idle_ && threads_.size() < max_threads_) {
            threads_.emplace_back([this] { work(); });
            return;
        }
    }
    wake_.notify_one();
}

void ConnectionThreads::work() {
    for (;;) {
        std::function<void()> fn;
        {
            Lock lock(mutex_);
            ++idle_;
            lock.wait(wake_,
                      [this]() TARNWICK_REQUIRES(mutex_) { return !jobs_.empty() || shut_down_; });
            --idle_;
            if (jobs_.empty()) return;  // shut down, and nothing left to run
            fn = std::move(jobs_.front());
            jobs_.pop_front();
        }
        fn();
    }
}

void ConnectionThreads::shutdown() {
    std::vector<std::thread> threads;
    {
        Lock lock(mutex_);
        shut_down_ = true;
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (std::thread& t : threads) t.join();
}

}  // namespace mfpbox::serve
