#pragma once

// Everything tarnwick exports.
#include "tarnwick/export.h"
#include "tarnwick/lock_object.h"
#include "tarnwick/log.h"
