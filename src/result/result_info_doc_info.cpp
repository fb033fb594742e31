/*
 * Reads an answer about one document into a box path and a record whose class follows the kind of
 * box. load_xml on a body collects the root's children and passes them to the overload on a node
 * list, which does the actual reading. Copies go through copy_of, since the record is held by a
 * base pointer and a plain copy would lose the derived fields.
 */
#include <cstring>

#include "tarnwick/log.h"
#include "tarnwick/result.h"

namespace tarnwick {

namespace {

// A copy of the record as its own class: a UserDocInfo or a FaxDocInfo when
// it is one, else a plain BaseDocInfo.
std::unique_ptr<BaseDocInfo> copy_of(const BaseDocInfo& info) {
    if (const auto* user = dynamic_cast<const UserDocInfo*>(&info)) {
        return std::make_unique<UserDocInfo>(*user);
    }
    if (const auto* fax = dynamic_cast<const FaxDocInfo*>(&info)) {
        return std::make_unique<FaxDocInfo>(*fax);
    }
    return std::make_unique<BaseDocInfo>(info);
}

}  // namespace

ResultInfo_DocInfo::ResultInfo_DocInfo(const RequestInfo& request, RESULT_CODE code)
    : ResultInfo(request, code) {}

ResultInfo_DocInfo::ResultInfo_DocInfo(const ResultInfo_DocInfo& other)
    : ResultInfo(other),
      box_path_(other.box_path_),
      doc_info_(other.doc_info_ ? copy_of(*other.doc_info_) : nullptr) {}

// The record is cloned, never shared, and a source without a record leaves this result without
// one.
ResultInfo_DocInfo& ResultInfo_DocInfo::operator=(const ResultInfo_DocInfo& other) {
    if (this != &other) {
        ResultInfo::operator=(other);
        box_path_ = other.box_path_;
        doc_info_ = other.doc_info_ ? copy_of(*other.doc_info_) : nullptr;
    }
    return *this;
}

ResultInfo_DocInfo::~ResultInfo_DocInfo() = default;

// Never fails: without a record it returns one shared empty document. A reference to a real record
// ends when the record is replaced.
const BaseDocInfo& ResultInfo_DocInfo::get_doc_info() const {
    static const BaseDocInfo empty;
    if (doc_info_) {
        return *doc_info_;
    }
    return empty;
}

void ResultInfo_DocInfo::set_doc_info(const BaseDocInfo& info) {
    // Copied before the old record goes: info may be that record.
    std::unique_ptr<BaseDocInfo> copy = copy_of(info);
    doc_info_ = std::move(copy);
}

void ResultInfo_DocInfo::load_xml(const XmlNode& body) {
    LogManager::log().puts(Log::FINE, "ResultInfo_DocInfo::loadXml()");
    // Errors of the overload below are caught by read_root as well, since it is called from within
    // the reader.
    read_root(body, "DOC_INFO", [this](const XmlNode& root) {
        std::vector<XmlNode> nodes;
        for (XmlNode child = root.first_child(); child; child = child.next_sibling()) {
            nodes.push_back(child);
        }
        load_xml(nodes);
    });
}

// Works on sibling nodes in the given order: BoxBaseInfo has to come before the document element,
// because it decides the record's class.
void ResultInfo_DocInfo::load_xml(const std::vector<XmlNode>& nodes) {
    remove_doc_info();
    for (const XmlNode& node : nodes) {
        const char* name = node.local_name();
        if (std::strcmp(name, "BoxBaseInfo") == 0) {
            box_path_.set_box_base_info(node);
            // The record's class follows the box kind.
            const BOX_TYPE type = box_path_.get_type();
            // Both fax kinds, received and polling, take FaxDocInfo; every other type, even an
            // unknown one, takes UserDocInfo.
            if (type == BOX_TYPE_FAX || type == BOX_TYPE_FAX_POLLING) {
                doc_info_ = std::make_unique<FaxDocInfo>();
            } else {
                doc_info_ = std::make_unique<UserDocInfo>();
            }
        } else if (std::strcmp(name, "UserDocInfo") == 0 || std::strcmp(name, "FaxDocInfo") == 0) {
            // Without a preceding BoxBaseInfo there is no record to fill, and the element is
            // passed over without a log line.
            if (doc_info_) {
                doc_info_->set_attributes(node);
            }
        }
    }
}

}  // namespace tarnwick
