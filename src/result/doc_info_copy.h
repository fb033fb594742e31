#pragma once

#include <memory>

#include "tarnwick/record.h"

namespace tarnwick {

// A copy of a document record as its own class: a UserDocInfo or a
// FaxDocInfo when it is one (or derives from one), else a plain BaseDocInfo.
std::unique_ptr<BaseDocInfo> copy_doc_info(const BaseDocInfo& info);

}  // namespace tarnwick
