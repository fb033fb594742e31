#include "record/scratch_map.h"
#include "tarnwick/record.h"

namespace tarnwick {

BaseBoxInfo::BaseBoxInfo() = default;

BaseBoxInfo::BaseBoxInfo(const BoxPath& path) : box_path_(path) {}

BaseBoxInfo::BaseBoxInfo(const BaseBoxInfo& other) = default;

BaseBoxInfo& BaseBoxInfo::operator=(const BaseBoxInfo& other) = default;

BaseBoxInfo::~BaseBoxInfo() = default;

void BaseBoxInfo::set_attributes(const XmlNode& node) {
    // One kept map per thread: a long list is read without a map per record.
    with_scratch_map([&](StringMap& map) {
        XmlParseUtil::parse_xml(node, map);
        reflect_attributes(map);
    });
}

}  // namespace tarnwick
