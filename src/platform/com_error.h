#pragma once

// ComError is exported; internal code keeps including it from here.
#include "tarnwick/com_error.h"
