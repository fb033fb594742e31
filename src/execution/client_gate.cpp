#include "execution/client_gate.h"

namespace tarnwick {

ClientGate::Access::Access(ClientGate& gate) : gate_(gate) {
    MutexLock lock(gate_.mutex_);
    // Closed as soon as a give-up begins, also while it waits for an access.
    client_ = gate_.given_up_.load(std::memory_order_relaxed) ? nullptr : gate_.client_;
    if (client_ != nullptr) ++gate_.users_;
}

ClientGate::Access::~Access() {
    if (client_ == nullptr) return;
    MutexLock lock(gate_.mutex_);
    --gate_.users_;
    gate_.left_.notify_all();
}

void ClientGate::bind(WorkSource& client) {
    MutexLock lock(mutex_);
    client_ = &client;
}

void ClientGate::close() {
    MutexLock lock(mutex_);
    given_up_.store(true, std::memory_order_release);
}

void ClientGate::give_up() {
    MutexLock lock(mutex_);
    // Set first, so that the worker leaving its access sees it before any
    // further step.
    given_up_.store(true, std::memory_order_release);
    lock.wait(left_, [this]() REQUIRES(mutex_) { return users_ == 0; });
    client_ = nullptr;
}

void ClientGate::give_up_from_inside() {
    MutexLock lock(mutex_);
    client_ = nullptr;
    given_up_.store(true, std::memory_order_release);
}

}  // namespace tarnwick
