/*
 * Runs one sync pass per device, in the order of the vector, and collects failures instead of
 * stopping. A CommandError is reported at once and its device remembered; after the loop a single
 * CommandError sums them up. An empty fleet, or one without failures, returns normally.
 */
#include "sync/fleet_sync.h"

#include <iostream>

#include "base/exit_code.h"
#include "sync/watch_service.h"

namespace mfpbox::sync {

void sync_fleet(const std::vector<FleetDevice>& fleet) {
    std::vector<std::string> failed;
    ExitCode first = EXIT_OK;
    for (const FleetDevice& device : fleet) {
        if (!device.options.json) std::cout << "device " << device.name << ":\n" << std::flush;
        try {
            SyncCommand(device.options, device.args).sync_once();
        } catch (const CommandError& e) {
            // A signal is meant for the whole run, so it is passed on and not counted as this
            // device's failure.
            if (e.code() == EXIT_INTERRUPTED || e.code() == EXIT_TERMINATED) throw;
            WatchService::say("sync: device " + device.name + ": " + e.what());
            failed.push_back(device.name);
            if (first == EXIT_OK) first = e.code();
        }
    }
    if (failed.empty()) return;
    std::string names;
    for (const std::string& name : failed) names += (names.empty() ? "" : ", ") + name;
    throw CommandError(first, "sync: " + std::to_string(failed.size()) + " of " +
                                  std::to_string(fleet.size()) + " device(s) failed (" + names +
                                  "), each said above; the others were synced");
}

}  // namespace mfpbox::sync
