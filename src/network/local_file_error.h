#pragma once

// The marking of a result by a local file failure is a result helper and lives
// in result/; this name stays only until its last includer moves over.
#include "result/local_file_error.h"
