#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// The address the device's name stands for: its first IPv4 address, or, for
// a name that has none, its first IPv6 address, as text without brackets. No
// value when the name has neither. One lookup of both families; blocks the
// calling thread.
std::optional<std::string> lookup_address(const std::string& name);

// Every address the system gives for a name, in its order. Tests replace it
// (to give a name only an IPv6 address); an empty function puts getaddrinfo
// back. Not to be changed while another thread looks a name up.
using NameLookup = std::function<std::vector<std::string>(const std::string& name)>;
void set_name_lookup(NameLookup lookup);

}  // namespace tarnwick
