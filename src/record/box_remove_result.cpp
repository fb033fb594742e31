/*
 * Pairs the result code for one box with its path, and prints both on one line, the path through
 * its own toString.
 */
#include "record/format_text.h"
#include "tarnwick/record.h"

namespace tarnwick {

BoxRemoveResult::BoxRemoveResult() = default;

BoxRemoveResult::BoxRemoveResult(const BoxRemoveResult& other) = default;

BoxRemoveResult& BoxRemoveResult::operator=(const BoxRemoveResult& other) = default;

std::string BoxRemoveResult::toString() const {
    return format_text("<BoxRemoveResult> ErrCode[%s] %s", result_code.c_str(),
                       box_path.toString().c_str());
}

}  // namespace tarnwick
