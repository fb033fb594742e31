#pragma once

// Everything tarnwick exports.
#include "tarnwick/export.h"
