/*
 * Turns a fleet file into one FleetDevice per [device.NAME] table. Each device starts as a copy of
 * the command line's options and sync arguments, which fill_device, read_sync_keys and
 * read_box_passwords then overwrite from its table. The first bad table throws through refuse, so
 * a caller gets either the complete fleet or nothing. Unknown top-level keys merely add a warning.
 */
#include "sync/fleet_file.h"

#include <filesystem>
#include <map>

#include "base/exit_code.h"
#include "device/box_address.h"
#include "device/device_profile.h"

namespace mfpbox::sync {

namespace {

// The keys of a device table that are read in this file and not by read_device_profile, which gets
// this list beside the warnings. A key newly read below belongs here too.
const std::vector<std::string> kFleetKeys = {"boxes",
                                             "dir",
                                             "interval",
                                             "remove",
                                             "type",
                                             "name",
                                             "jobs",
                                             "box_password_file",
                                             "box_password_command"};

// Being noreturn, it lets callers use an optional or pointer right after the check that calls it.
[[noreturn]] void refuse(const std::string& where, const std::string& what) {
    throw CommandError(EXIT_USAGE, where + ": " + what);
}

// Copies the profile of one device over the options o, which hold the command line's values on
// entry. Settings that name or prove who is calling (user, passwords, pin, cacert) are replaced
// even when the table lacks them, so a value from the command line is not sent to each device. ns,
// proxy, https and password_command_seconds keep the command line's value when the table is
// silent.
void fill_device(const DeviceProfile& p, const std::string& name, const std::string& where,
                 GlobalOptions& o) {
    if (!p.host || p.host->empty()) refuse(where, "no host; add host = \"HOST[:PORT]\"");
    o.profile = name;
    o.device = *p.host;
    o.emulator = false;
    if (p.ns) o.ns = *p.ns;
    o.user = p.user.value_or("");
    o.password_file = p.password_file.value_or("");
    o.password_stdin = false;
    o.password_command = p.password_command;
    o.profile_password = p.password.value_or("");
    if (p.password_command_seconds) o.password_command_seconds = *p.password_command_seconds;
    if (p.proxy) o.proxy = *p.proxy;
    if (p.https) o.https = *p.https;
    o.pin = p.pin.value_or("");
    o.cacert = p.cacert.value_or("");
}

// Accepts a lone text as a list of one: "user/1" gives {"user/1"}. The text is not split at
// spaces, so a command with arguments has to be written as a list. An empty list passes and comes
// back empty; a caller that needs an entry checks for that.
std::vector<std::string> words_of(const toml::node& node, const std::string& where,
                                  const std::string& key) {
    std::vector<std::string> words;
    if (const auto one = node.value<std::string>()) return {*one};
    const toml::array* array = node.as_array();
    if (array == nullptr) refuse(where, key + " must be a text or a list of texts");
    for (const toml::node& item : *array) {
        const auto word = item.value<std::string>();
        if (!word) refuse(where, key + " must be a list of texts");
        words.push_back(*word);
    }
    return words;
}

// box_password_file."user/2" = FILE and box_password_command."user/2" = [...]
void read_box_passwords(const toml::table& table, const std::string& where, GlobalOptions& o) {
    // The quoted box in the dotted key makes each of these a table of its own, with the box as
    // key.
    for (const char* key : {"box_password_file", "box_password_command"}) {
        const toml::node* node = table.get(key);
        if (node == nullptr) continue;
        const toml::table* boxes = node->as_table();
        if (boxes == nullptr) refuse(where, std::string(key) + " must be a table keyed by box");
        for (const auto& [box_text, value] : *boxes) {
            // Stored under the parsed address's key, not the text as written, so that the entry
            // does not depend on how the file spells the box. An entry for the same box from the
            // command line is replaced; those for other boxes stay.
            const std::string box = BoxAddress::parse(std::string(box_text.str())).key();
            const std::string what = std::string(key) + ".\"" + std::string(box_text.str()) + "\"";
            if (std::string(key) == "box_password_file") {
                const auto file = value.value<std::string>();
                if (!file) refuse(where, what + " must be a file name");
                o.box_password_file_for[box] = *file;
            } else {
                // what stands in for the key here, so an error names the box as well.
                o.box_password_command_for[box] = words_of(value, where, what);
            }
        }
    }
}

// Fills the sync arguments of one device. boxes and dir are required; an optional key that is left
// out keeps the value a came with, and one that is present but wrong is refused, not ignored.
void read_sync_keys(const toml::table& table, const std::string& where, SyncArgs& a) {
    const toml::node* boxes = table.get("boxes");
    if (boxes == nullptr) refuse(where, "no boxes; add boxes = [\"user/1\", ...]");
    // a is a copy of the command line's arguments, so targets left there must not mix with this
    // table's boxes.
    a.targets.clear();
    for (const std::string& box : words_of(*boxes, where, "boxes")) {
        a.targets.push_back(BoxAddress::parse(box).text());
    }
    // Has to come before dir is added, after which targets is never empty.
    if (a.targets.empty()) refuse(where, "boxes is empty; name at least one box");
    const auto dir = table["dir"].value<std::string>();
    if (!dir || dir->empty()) refuse(where, "no dir; add dir = \"/srv/scans/NAME\"");
    // dir goes last: read_fleet_file takes targets.back() as the folder.
    a.targets.push_back(*dir);
    if (const toml::node* n = table.get("interval")) {
        // Reading a double also takes a whole number, so interval = 10 and interval = 0.5 both
        // work.
        const auto seconds = n->value<double>();
        if (!seconds || *seconds < 0.05 || *seconds > 86400) {
            refuse(where, "interval must be a number of seconds from 0.05 to 86400");
        }
        a.interval_seconds = *seconds;
    }
    if (const toml::node* n = table.get("remove")) {
        const auto on = n->value<bool>();
        if (!on) refuse(where, "remove must be true or false");
        a.remove = *on;
    }
    if (const toml::node* n = table.get("type")) {
        const auto type = n->value<std::string>();
        if (!type || (*type != "pdf" && *type != "tiff" && *type != "png" && *type != "jpg")) {
            refuse(where, "type must be \"pdf\", \"tiff\", \"png\" or \"jpg\"");
        }
        a.type = *type;
    }
    if (const toml::node* n = table.get("name")) {
        const auto name = n->value<std::string>();
        if (!name) refuse(where, "name must be a text");
        a.name = *name;
    }
    if (const toml::node* n = table.get("jobs")) {
        const auto jobs = n->value<std::int64_t>();
        if (!jobs || *jobs < 1 || *jobs > 8) refuse(where, "jobs must be a number from 1 to 8");
        // The range check above makes this cast exact; a negative or huge number has been refused
        // by then.
        a.jobs = static_cast<unsigned int>(*jobs);
    }
}

// The folder as the file system knows it, so that "a/../b" and "b" clash.
std::string folder_key(const std::string& dir) {
    std::error_code ignored;
    // Made absolute first, so that with /srv as the current directory "scans" and "/srv/scans"
    // clash. The weak form resolves links in the part of the path that exists and accepts a folder
    // that has not been made yet.
    return std::filesystem::weakly_canonical(std::filesystem::absolute(dir), ignored).string();
}

}  // namespace

std::vector<FleetDevice> read_fleet_file(const std::string& path, const GlobalOptions& base,
                                         const SyncArgs& args, std::vector<std::string>& warnings) {
    const toml::table file = read_config_file(path, "fleet file");
    for (const auto& [key, node] : file) {
        if (key.str() != "device")
            warnings.push_back(path + ": unknown table or key " + std::string(key.str()) +
                               " (ignored)");
    }
    const toml::table* devices = file["device"].as_table();
    // Covers a missing device key, one that is not a table and a table without entries.
    if (devices == nullptr || devices->empty()) {
        throw CommandError(EXIT_USAGE, path +
                                           " names no device; add a [device.NAME] table with "
                                           "host, boxes and dir");
    }
    std::vector<FleetDevice> fleet;
    std::map<std::string, std::string> dirs;  // folder -> the device that has it
    for (const auto& [key, node] : *devices) {
        const std::string name(key.str());
        const std::string where = path + " [device." + name + "]";
        const toml::table* table = node.as_table();
        if (table == nullptr) refuse(where, "must be a table");
        FleetDevice device{name, base, args};
        // The profile is read first, so a table without a host is refused for that before its
        // boxes or dir are looked at.
        fill_device(read_device_profile(*table, where, kFleetKeys, warnings), name, where,
                    device.options);
        read_sync_keys(*table, where, device.args);
        read_box_passwords(*table, where, device.options);
        // emplace leaves an existing entry alone and returns it, so at->second names the earlier
        // device with this folder.
        const auto [at, added] = dirs.emplace(folder_key(device.args.targets.back()), name);
        if (!added) {
            refuse(where, "dir " + device.args.targets.back() + " is also the dir of device " +
                              at->second + "; give each device a folder of its own");
        }
        fleet.push_back(std::move(device));
    }
    return fleet;
}

}  // namespace mfpbox::sync
