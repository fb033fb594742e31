#pragma once

#include <cstddef>
#include <memory>

#include "tarnwick/request.h"

namespace tarnwick {

class ResultInfo;

// How the worker performs a request.
enum class Route {
    EXCHANGE,        // one SOAP exchange, one result
    DOWNLOAD_JOB,    // start, poll, fetch the file, finish
    THUMBNAIL_LOOP,  // one exchange per document
};

// The list the one-pass reader takes from the answer (NONE: the answer is
// read as a tree).
enum class OnePassList { NONE, USERS, DOCUMENTS, BOXES };

// What a request's results are.
enum class Progress {
    NONE,          // one final result
    DOWNLOAD,      // progress notices, then one final result
    PER_DOCUMENT,  // one final result per document; the request's end ends the wait
    NOTICE,        // the id of the progress notices themselves
};

// One operation of the service: everything the library decides by service id.
struct OperationRow {
    SERVICE_ID id;
    const char* method;  // the SOAP method; "" when the id has none
    // The result an answer is read into; null when no answer is read for
    // the id (the factory logs and makes nothing).
    ResultInfo* (*make)(const RequestInfo& request);
    // A copy of a result of the class this operation's answers are read
    // into (the notice class for NOTICE), or null when the result is of
    // another class or the class cannot be copied.
    std::unique_ptr<ResultInfo> (*copy)(const ResultInfo& result);
    Route route;
    OnePassList one_pass;
    Progress progress;
};

namespace operations {

// The row of the id; ids without a row (0, out of range) get a row with no
// method, no result, the exchange as route and one final result.
const OperationRow& row(SERVICE_ID id);

// Every row, in the order of the ids.
const OperationRow* begin();
const OperationRow* end();
std::size_t count();

// Whether the result is a progress notice (not a request's final result).
bool is_notice(const ResultInfo& result);

// A copy of the result in its own class, for a caller that keeps it past
// its delivery. The list results that cannot be copied (box, document and
// removal lists) come only from plain exchanges, whose results are handed
// over whole; for them the copy holds the base fields alone.
std::unique_ptr<ResultInfo> copy_result(const ResultInfo& result);

}  // namespace operations

}  // namespace tarnwick
