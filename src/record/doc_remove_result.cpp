/*
 * Pairs the result code for one document with the document's name, and prints both on one line for
 * diagnostics.
 */
#include "record/format_text.h"
#include "tarnwick/record.h"

namespace tarnwick {

DocRemoveResult::DocRemoveResult() = default;

DocRemoveResult::DocRemoveResult(const DocRemoveResult& other) = default;

DocRemoveResult& DocRemoveResult::operator=(const DocRemoveResult& other) = default;

std::string DocRemoveResult::toString() const {
    return format_text("<DocRemoveResult> ErrCode[%s] DocName[%s]", result_code.c_str(),
                       doc_name.c_str());
}

}  // namespace tarnwick
