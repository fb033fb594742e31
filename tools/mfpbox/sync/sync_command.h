#pragma once

// What `mfpbox sync` and `mfpbox watch` share: their arguments, the device
// settings read once from the global options (a password is read once, not
// per link), and the run of one pass or of the watch loop.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/device_site.h"
#include "device/options.h"
#include "sync/device_link.h"
#include "sync/sync_pass.h"

namespace mfpbox::sync {

struct SyncArgs {
    std::vector<std::string> targets;  // BOX... DIR
    std::string type = "pdf";
    std::string name;
    bool remove = false;
    bool refetch = false;
    unsigned int jobs = 2;
    std::vector<std::string> exec;
    std::vector<std::string> include;  // GLOB of document names
    std::vector<std::string> exclude;
    std::optional<std::string> max_age;  // DURATION, such as 7d
    std::optional<std::string> min_age;
    bool dry_run = false;
    double interval_seconds = 30;  // watch
    std::string metrics;           // watch --metrics HOST:PORT
    bool allow_remote = false;     // --metrics off the loopback
};

class SyncCommand {
  public:
    SyncCommand(const GlobalOptions& options, const SyncArgs& args);
    ~SyncCommand();

    // One pass. Throws CommandError when a document failed, the boxes
    // could not be listed, or SIGINT (130) or SIGTERM (143) stopped it,
    // after the summary of what it stored.
    void sync_once();
    // Passes every --interval until SIGINT (throws, 130) or SIGTERM
    // (returns: a service's normal stop). Throws at once when the device
    // refuses the listing.
    void watch();

  private:
    struct Workspace;
    void read_settings();
    // One pass of watch; a device that cannot even be named now (its host
    // name does not resolve) counts as away, not as the end.
    PassResult watched_pass(Workspace& w, SyncReport& report, const SyncOptions& due);

    const GlobalOptions& options_;
    const SyncArgs& args_;
    SyncOptions sync_;
    std::string dir_;
    LinkSettings link_;
    std::unique_ptr<DeviceSite> site_;
};

}  // namespace mfpbox::sync
