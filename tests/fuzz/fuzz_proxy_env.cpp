// The proxy environment (http_proxy's value) and the exception list
// (no_proxy's): whatever they hold, no credentials survive and every entry
// reads back.

#include <cstddef>
#include <cstdint>
#include <string>

#include "network/env_network_source.h"
#include "network/exception_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (const auto proxy = EnvNetworkSource::strip_proxy_url(text)) {
        if (proxy->empty() || proxy->find('@') != std::string::npos ||
            proxy->find('/') != std::string::npos) {
            __builtin_trap();
        }
    }

    const ExceptionList list = ExceptionList::parse(text);
    std::size_t length = 0;
    for (const NetworkAddressInfo& entry : list.entries) {
        if (*entry.get_value() == '\0') __builtin_trap();  // separators make no empty entry
        if (entry.get_type() == NetworkAddressInfo::ADDRESS_TYPE_UNKNOWN) __builtin_trap();
        length += entry.toString().size();
    }
    volatile std::size_t sink = length;
    (void)sink;
    return 0;
}
