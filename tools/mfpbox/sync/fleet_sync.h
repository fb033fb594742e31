#pragma once

// sync --fleet: one pass over every device of a fleet file, one device after
// the other. A device that fails (away, refusing, a box or document failed)
// is reported and the others go on; SIGINT or SIGTERM ends the whole run.

#include <vector>

#include "sync/fleet_file.h"

namespace mfpbox::sync {

// Throws CommandError after the last device when any failed, with the first
// failure's code.
void sync_fleet(const std::vector<FleetDevice>& fleet);

}  // namespace mfpbox::sync
