/*
 * Decides after each handled request whether it changed the device's stored state, and if so
 * writes that state out under a mutex before the caller goes on.
 */
#include "state_keeper.h"

#include <cstdio>
#include <set>

#include "mfpemu/state_file.h"

namespace mfpemu {

namespace {

// A handler that alters the saved state needs its method listed here; otherwise its change reaches
// the disk only with some later save.
bool changes_state(const std::string& method) {
    static const std::set<std::string> kMethods = {
        "createBox", "modifyBox", "modifyFaxSendBox", "removeBox",    "modifyDocAttribute",
        "copyDoc",   "moveDoc",   "removeDoc",        "removeDocAll",
    };
    return kMethods.count(method) != 0;
}

}  // namespace

void StateKeeper::save(Device& device) {
    if (!enabled()) return;
    Lock lock(save_mutex_);
    save_state(device, directory_);
}

void StateKeeper::after(const RequestRecord& request, int status, Device& device) {
    if (!enabled() || status != 200 || !request.parsed || !changes_state(request.method)) return;
    try {
        save(device);
    } catch (const StateFileError& e) {
        std::fprintf(stderr, "mfpemu: %s\n", e.what());
    }
}

}  // namespace mfpemu
