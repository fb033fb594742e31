/*
 * Tracks the open sockets under one mutex, so that a full set can drop its longest waiter. admit()
 * adds a socket as waiting, working() and waiting() switch its state, and release() must come
 * before the descriptor is closed. A socket that was dropped to make room is simply not found by
 * the later calls.
 */
#include "serve/open_connections.h"

#include <sys/socket.h>

namespace mfpbox::serve {

bool OpenConnections::admit(int sock) {
    Lock lock(mutex_);
    if (stopping_) return false;
    if (open_.size() >= max_ && !make_room()) return false;
    open_[sock] = Entry{false, ++events_};
    return true;
}

bool OpenConnections::make_room() {
    auto oldest = open_.end();
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        if (it->second.working) continue;
        // Stamps come from events_, so the smallest is the longest wait: of 3, 5 and 7, the one
        // with 3 goes unless it is working.
        if (oldest == open_.end() || it->second.since < oldest->second.since) oldest = it;
    }
    if (oldest == open_.end()) return false;
    // Its own thread sees the end of the stream, and releases and closes it;
    // out of the set now, it no longer counts.
    ::shutdown(oldest->first, SHUT_RDWR);
    open_.erase(oldest);
    return true;
}

void OpenConnections::working(int sock) {
    Lock lock(mutex_);
    const auto it = open_.find(sock);
    if (it != open_.end()) it->second.working = true;
}

void OpenConnections::waiting(int sock) {
    Lock lock(mutex_);
    const auto it = open_.find(sock);
    if (it != open_.end()) it->second = Entry{false, ++events_};
}

void OpenConnections::release(int sock) {
    Lock lock(mutex_);
    open_.erase(sock);
}

void OpenConnections::close_all() {
    Lock lock(mutex_);
    stopping_ = true;
    for (const auto& [sock, entry] : open_) ::shutdown(sock, SHUT_RDWR);
}

std::size_t OpenConnections::count() const {
    Lock lock(mutex_);
    return open_.size();
}

}  // namespace mfpbox::serve
