/*
 * Tests the record's runtime class, derived classes before the base, and copy-constructs the
 * match.
 */
#include "result/doc_info_copy.h"

namespace tarnwick {

std::unique_ptr<BaseDocInfo> copy_doc_info(const BaseDocInfo& info) {
    if (const auto* user = dynamic_cast<const UserDocInfo*>(&info)) {
        return std::make_unique<UserDocInfo>(*user);
    }
    if (const auto* fax = dynamic_cast<const FaxDocInfo*>(&info)) {
        return std::make_unique<FaxDocInfo>(*fax);
    }
    // Comes last, since every record is a BaseDocInfo.
    return std::make_unique<BaseDocInfo>(info);
}

}  // namespace tarnwick
