#pragma once

#include "tarnwick/log.h"

namespace tarnwick::worker_log {

// The lines a worker writes once it may have been given up. A given-up worker
// can outlive main(): these lines are written only while the process is not
// exiting, so that none reaches the process-wide log after its destruction.

// Registers, once, the exit handler that ends these lines and removes the
// log's outputs before the static log is destroyed. Called when a worker is
// given up, on the thread that gives up.
void arm_exit_guard();

// Writes one line as Log::puts does, unless the process is exiting.
void puts(Log::LOG_LEVEL level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace tarnwick::worker_log
