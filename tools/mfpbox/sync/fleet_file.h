#pragma once

// A fleet file: one [device.NAME] table per device, holding the keys of a
// profile and what a sync of that device takes:
//
//   [device.front-desk]
//   host = "192.0.2.10"
//   user = "scan"
//   password_file = "/etc/mfpbox/front-desk.pw"
//   boxes = ["user/1", "polling"]
//   dir = "/srv/scans/front-desk"
//   interval = 10                       # seconds, for watch
//   type = "pdf"                        # and name, remove, jobs
//   box_password_file."user/2" = "/etc/mfpbox/user2.pw"
//   box_password_command."user/3" = ["pass", "show", "mfp/user3"]
//
// Unknown keys are named in warnings; two devices with one dir are refused
// (a folder has one ledger and one lock).

#include <string>
#include <vector>

#include "device/options.h"
#include "sync/sync_command.h"

namespace mfpbox::sync {

struct FleetDevice {
    std::string name;
    GlobalOptions options;  // the command line's, with the table's device keys
    SyncArgs args;          // targets: the boxes, then dir
};

// Reads FILE; `base` gives what the command line set for every device (its
// verbosity, timeouts, --json; a --box-password-file for the boxes a table
// names no password for) and `args` the defaults of the keys a table leaves
// out. Throws CommandError (usage) for a file that cannot be read, a table
// without host, boxes or dir, a bad box or type, or a shared dir.
std::vector<FleetDevice> read_fleet_file(const std::string& path, const GlobalOptions& base,
                                         const SyncArgs& args, std::vector<std::string>& warnings);

}  // namespace mfpbox::sync
