#include "tarnwick/log.h"

namespace tarnwick {

// Constructed during the library's static initialisation, before any exported
// operation can run.
Log LogManager::log_;

Log& LogManager::log() { return log_; }

}  // namespace tarnwick
