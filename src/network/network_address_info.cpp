#include <cstring>

#include "network/ipv4_text.h"
#include "tarnwick/network.h"

namespace tarnwick {

namespace {

// Names in log lines, indexed by ADDRESS_TYPE; all seven characters wide.
const char* const kAddressTypeNames[] = {"Unknown", "Domain ", "Address"};

}  // namespace

NetworkAddressInfo::NetworkAddressInfo(const char* text) {
    if (text != nullptr && *text != '\0') set_value(text);
}

NetworkAddressInfo::ADDRESS_TYPE NetworkAddressInfo::check_address_type(const char* text) {
    if (text == nullptr || *text == '\0') return ADDRESS_TYPE_UNKNOWN;
    for (const char* c = text; *c != '\0'; ++c) {
        if ((*c < '0' || *c > '9') && *c != '.') return ADDRESS_TYPE_DOMAIN;
    }
    return ADDRESS_TYPE_ADDRESS;
}

NetworkAddressInfo::ADDRESS_TYPE NetworkAddressInfo::set_value(const char* text) {
    value_ = text != nullptr ? text : "";
    type_ = check_address_type(value_.c_str());
    if (type_ != ADDRESS_TYPE_ADDRESS) return type_;

    // One net byte and one mask byte of 255 per dotted field, up to four;
    // byte k is the k-th byte in memory (network order).
    unsigned char net[4] = {0, 0, 0, 0};
    unsigned char mask[4] = {0, 0, 0, 0};
    std::size_t pos = 0;
    for (int k = 0; k < 4; ++k) {
        pos = value_.find_first_not_of('.', pos);
        if (pos == std::string::npos) break;
        // The field's low 8 bits, computed digit by digit so that no field
        // length can overflow.
        unsigned int field = 0;
        while (pos < value_.size() && value_[pos] != '.') {
            field = (field * 10 + static_cast<unsigned int>(value_[pos] - '0')) & 0xFFu;
            ++pos;
        }
        net[k] = static_cast<unsigned char>(field);
        mask[k] = 0xFF;
    }
    std::memcpy(&net_, net, sizeof net_);
    std::memcpy(&mask_, mask, sizeof mask_);
    return type_;
}

std::string NetworkAddressInfo::toString() const {
    std::string text = std::string("NetworkAddressInfo Type[") + kAddressTypeNames[type_] +
                       "] Value[" + value_ + "]";
    if (type_ == ADDRESS_TYPE_ADDRESS) {
        text += " -> NetAddr[" + ipv4_to_text(net_) + "]Mask[" + ipv4_to_text(mask_) + "]";
    }
    return text;
}

}  // namespace tarnwick
