/*
 * Reads an answer about one box into a record whose class depends on the kind of box, and lets the
 * result be copied together with that record. load_xml creates the record at BoxBaseInfo and fills
 * it from the details element that follows. The record is held through a base pointer, so copying
 * goes through copy_of to keep its class. Before a successful load there is no record, and the
 * getters answer with an empty box or BOX_TYPE_UNKNOWN.
 */
#include <cstring>

#include "tarnwick/log.h"
#include "tarnwick/result.h"

namespace tarnwick {

namespace {

// A record of the same class as the one given.
std::unique_ptr<BaseBoxInfo> copy_of(const BaseBoxInfo* info) {
    if (info == nullptr) {
        return nullptr;
    }
    if (const auto* fax = dynamic_cast<const FaxSendBoxInfo*>(info)) {
        return std::make_unique<FaxSendBoxInfo>(*fax);
    }
    if (const auto* box = dynamic_cast<const BoxInfo*>(info)) {
        return std::make_unique<BoxInfo>(*box);
    }
    // Results only ever hold the two classes above.
    return nullptr;
}

}  // namespace

ResultInfo_BoxInfo::ResultInfo_BoxInfo(const RequestInfo& request, RESULT_CODE code)
    : ResultInfo(request, code) {}

ResultInfo_BoxInfo::ResultInfo_BoxInfo(const ResultInfo_BoxInfo& other)
    : ResultInfo(other), box_info_(copy_of(other.box_info_.get())) {}

ResultInfo_BoxInfo& ResultInfo_BoxInfo::operator=(const ResultInfo_BoxInfo& other) {
    if (this != &other) {
        ResultInfo::operator=(other);
        // A deep copy: two results never share a record, and an empty source clears this one.
        box_info_ = copy_of(other.box_info_.get());
    }
    return *this;
}

ResultInfo_BoxInfo::~ResultInfo_BoxInfo() = default;

// The reference to a loaded record ends with the next load or assignment; the shared empty box
// lives until the program exits.
const BaseBoxInfo& ResultInfo_BoxInfo::get_base_box_info() const {
    static const BoxInfo empty;
    if (box_info_) {
        return *box_info_;
    }
    return empty;
}

BOX_TYPE ResultInfo_BoxInfo::get_box_type() const {
    return box_info_ ? box_info_->get_box_path().get_type() : BOX_TYPE_UNKNOWN;
}

void ResultInfo_BoxInfo::load_xml(const XmlNode& body) {
    read_root(body, "BOX_INFO", [this](const XmlNode& root) {
        // A second load must not add details to the box of the first.
        box_info_.reset();
        BoxPath path;
        for (XmlNode child = root.first_child(); child; child = child.next_sibling()) {
            const char* name = child.local_name();
            if (std::strcmp(name, "BoxBaseInfo") == 0) {
                path.set_box_base_info(child);
                // Only a fax polling box gets the fax class. A repeated BoxBaseInfo starts a new
                // record and drops the details read so far.
                if (path.get_type() == BOX_TYPE_FAX_POLLING) {
                    box_info_ = std::make_unique<FaxSendBoxInfo>(path);
                } else {
                    box_info_ = std::make_unique<BoxInfo>(path);
                }
            } else if (std::strcmp(name, "BoxDetails") == 0 ||
                       std::strcmp(name, "FaxSendBoxDetails") == 0) {
                // Details need the record that BoxBaseInfo creates, so details that come first are
                // logged and skipped.
                if (box_info_) {
                    box_info_->set_attributes(child);
                } else {
                    LogManager::log().puts(Log::WARN,
                                           "ResultInfo_BoxInfo::loadXml() No box for [%s]", name);
                }
            } else {
                LogManager::log().puts(Log::FINE, "Unknown node [%s]", name);
            }
        }
    });
}

}  // namespace tarnwick
