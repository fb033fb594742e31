#include "execution/worker_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace tarnwick::worker_log {

namespace {

// Never destroyed: a given-up worker may still take it while the process ends.
Mutex& exit_mutex() {
    static auto* mutex = new Mutex;
    return *mutex;
}
bool exiting GUARDED_BY(exit_mutex()) = false;

void on_exit() {
    MutexLock lock(exit_mutex());
    exiting = true;
    // Lines written by the worker's transfer and exchange code go straight to
    // the log; with no output left, they stop at its first test.
    LogManager::log().remove_all_output();
}

}  // namespace

void arm_exit_guard() {
    // Registered after the static log was constructed, so it runs before the
    // log is destroyed.
    static const bool armed = (std::atexit(&on_exit), true);
    (void)armed;
}

void puts(Log::LOG_LEVEL level, const char* format, ...) {
    char message[Log::MAX_MESSAGE + 1];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (length < 0) message[0] = '\0';
    MutexLock lock(exit_mutex());
    if (exiting) return;
    LogManager::log().puts(level, "%s", message);
}

}  // namespace tarnwick::worker_log
