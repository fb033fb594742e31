#pragma once

#include <memory>

namespace tarnwick {

class ResultInfo;

// A copy of a result of its own class, for a caller that keeps it past its
// delivery. The list results that cannot be copied (box, document and
// removal lists) come only from plain exchanges, whose results are handed
// over whole; for them the copy holds the base fields alone.
std::unique_ptr<ResultInfo> copy_result(const ResultInfo& result);

}  // namespace tarnwick
