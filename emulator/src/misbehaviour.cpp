#include "mfpemu/misbehaviour.h"

#include <utility>

namespace mfpemu {

Misbehaviour Misbehaviour::delayed(std::chrono::milliseconds delay) {
    Misbehaviour m;
    m.kind = Kind::Delay;
    m.delay = delay;
    return m;
}

Misbehaviour Misbehaviour::unavailable() {
    Misbehaviour m;
    m.kind = Kind::Unavailable;
    return m;
}

Misbehaviour Misbehaviour::empty_body() {
    Misbehaviour m;
    m.kind = Kind::EmptyBody;
    return m;
}

Misbehaviour Misbehaviour::malformed_xml() {
    Misbehaviour m;
    m.kind = Kind::MalformedXml;
    return m;
}

Misbehaviour Misbehaviour::no_body() {
    Misbehaviour m;
    m.kind = Kind::NoBody;
    return m;
}

Misbehaviour Misbehaviour::wrong_element(std::string element) {
    Misbehaviour m;
    m.kind = Kind::WrongElement;
    m.element = std::move(element);
    return m;
}

Misbehaviour Misbehaviour::raw(int status, std::string body, std::string content_type) {
    Misbehaviour m;
    m.kind = Kind::Raw;
    m.status = status;
    m.body = std::move(body);
    m.content_type = std::move(content_type);
    return m;
}

Misbehaviour Misbehaviour::drop_mid_body(std::size_t after_bytes) {
    Misbehaviour m;
    m.kind = Kind::DropMidBody;
    m.drop_after = after_bytes;
    return m;
}

Misbehaviour Misbehaviour::chunked() {
    Misbehaviour m;
    m.kind = Kind::Chunked;
    return m;
}

Misbehaviour Misbehaviour::until_close() {
    Misbehaviour m;
    m.kind = Kind::UntilClose;
    return m;
}

Misbehaviour Misbehaviour::ignore_range() {
    Misbehaviour m;
    m.kind = Kind::IgnoreRange;
    return m;
}

Misbehaviour Misbehaviour::damaged(std::uint64_t at, std::size_t length) {
    Misbehaviour m;
    m.kind = Kind::Damage;
    m.damage_at = at;
    m.damage_length = length;
    return m;
}

// Expressed as a raw answer, so it needs no kind of its own.
Misbehaviour Misbehaviour::not_found() { return raw(404, "Not Found", "text/plain"); }

// Changes a copy, so it can be chained onto a factory call and leaves the original unrestricted.
Misbehaviour Misbehaviour::only_for(std::string method_name) const {
    Misbehaviour m = *this;
    m.method = std::move(method_name);
    return m;
}

void MisbehaviourPlan::arm(Misbehaviour m, int count) {
    // take removes an entry when its count reaches exactly 0 after decrementing, so an entry
    // starting at 0 or below would not be used up.
    if (count <= 0) return;
    Lock lock(mutex_);
    entries_.push_back(Entry{std::move(m), count});
}

std::optional<Misbehaviour> MisbehaviourPlan::take(const std::string& method) {
    Lock lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // An empty method matches every request, and the earliest armed match wins. With A armed
        // twice for "X" and then B once for all, requests X, Y, X get A, B, A.
        if (!it->what.method.empty() && it->what.method != method) continue;
        // Copied first, because erasing the entry destroys it.
        Misbehaviour m = it->what;
        if (--it->remaining == 0) entries_.erase(it);
        return m;
    }
    return std::nullopt;
}

int MisbehaviourPlan::pending() const {
    Lock lock(mutex_);
    int n = 0;
    for (const Entry& e : entries_) n += e.remaining;
    // Adds up uses, not entries: counts of 2 and 3 give 5.
    return n;
}

void MisbehaviourPlan::clear() {
    Lock lock(mutex_);
    entries_.clear();
}

}  // namespace mfpemu
