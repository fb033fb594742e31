#pragma once

#include <cstddef>
#include <memory>

#include "tarnwick/request.h"
#include "tarnwick/result.h"

namespace tarnwick {

// Reads the answers of the long lists (users, documents, boxes) in one pass
// over the answer's text, filling the records as it goes, without a tree.
// The result, its records and its log lines are those of the tree reader
// (SoapResponse, then the result's load_xml); where the answer holds
// anything this reader does not take (see XmlScanner), a fault, or no list,
// it reads nothing, writes no line and leaves the answer to the tree reader.
struct ListAnswerReader {
    // Whether the service's answers are read here.
    static bool reads(SERVICE_ID service);
    // The result, or null when the answer is left to the tree reader.
    static std::unique_ptr<ResultInfo> read(const RequestInfo& request, const char* data,
                                            std::size_t size);

    // The list's box, which its readers fill.
    static BoxPath& box_path(ResultInfo_DocList& result) { return result.box_path_; }
};

}  // namespace tarnwick
