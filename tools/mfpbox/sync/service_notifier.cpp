/*
 * Reports the service's state to systemd and makes the time stamp for lines on standard error. The
 * constructor reads the watchdog setting once; alive() depends on the interval it leaves.
 */
#include "sync/service_notifier.h"

#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace mfpbox::sync {

ServiceNotifier::ServiceNotifier() {
    std::uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        // Microseconds to milliseconds, halved: 30000000 gives 15000. The minimum of 1 keeps a
        // tiny timeout from becoming zero, which means no watchdog.
        interval_ = std::chrono::milliseconds(std::max<std::uint64_t>(usec / 2000, 1));
    }
}

void ServiceNotifier::ready(const std::string& status) const {
    sd_notify(0, ("READY=1\nSTATUS=" + status).c_str());
}

void ServiceNotifier::status(const std::string& status) const {
    sd_notify(0, ("STATUS=" + status).c_str());
}

void ServiceNotifier::alive() const {
    if (interval_.count() > 0) sd_notify(0, "WATCHDOG=1");
}

bool stderr_is_journal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (stream == nullptr) return false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    struct stat st {};
    // The variable alone is not enough: a process can inherit it with standard error redirected
    // elsewhere, so the open descriptor is compared.
    return std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 &&
           fstat(STDERR_FILENO, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

std::string line_stamp() {
    if (stderr_is_journal()) return "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string stamp(text, n);
    // ISO 8601's extended form writes the offset +01:00.
    if (stamp.size() >= 5) stamp.insert(stamp.size() - 2, ":");
    return stamp + " ";
}

}  // namespace mfpbox::sync
