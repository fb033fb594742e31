/*
 * Hands out the library's version text, fixed at compile time.
 */
#include "tarnwick/version.h"

namespace tarnwick {

const char* version() { return TARNWICK_VERSION_STRING; }

}  // namespace tarnwick
