#pragma once

#include "tarnwick/xml_parse_util.h"

namespace tarnwick {

// Runs read(map) with this thread's kept StringMap, emptied: records of a
// long list are read one after the other into the same storage instead of a
// new map each. A read that starts inside another (a record's own reader
// reading a second record) gets a map of its own.
template <typename Read>
void with_scratch_map(Read&& read) {
    thread_local StringMap kept;
    thread_local bool busy = false;
    if (busy) {
        StringMap own;
        read(own);
        return;
    }
    struct Release {
        ~Release() {
            kept.clear();
            busy = false;
        }
    } release;
    busy = true;
    read(kept);
}

}  // namespace tarnwick
