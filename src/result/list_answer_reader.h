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

    class Reading;
};

// The same reading while the answer arrives: the exchange hands it the
// answer so far as it grows, and it reads the users or documents as far as
// they have come, so that reading overlaps the transfer (a box list, whose
// entries change as their children come, is read at the end). The result,
// records and lines are ListAnswerReader::read's of the whole answer.
class ListAnswerFeed {
  public:
    // Answers shorter than this are read at once.
    static constexpr std::size_t kFirstBytes = 64 * 1024;

    // first_bytes: answers shorter than this are read at once.
    explicit ListAnswerFeed(const RequestInfo& request, std::size_t first_bytes = kFirstBytes);
    ~ListAnswerFeed();
    ListAnswerFeed(const ListAnswerFeed&) = delete;
    ListAnswerFeed& operator=(const ListAnswerFeed&) = delete;

    // The answer so far: the bytes of the last call at the same place, and
    // more; or a new buffer, which begins the reading again.
    void grown(const char* data, std::size_t size);
    // The whole answer: ListAnswerReader::read's result.
    std::unique_ptr<ResultInfo> finish(const char* data, std::size_t size);

  private:
    const RequestInfo& request_;
    const std::size_t first_bytes_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool started_ = false;
    bool list_ended_ = false;
    std::size_t next_try_ = 0;  // the size the answer must reach before the next try
    using Reading = ListAnswerReader::Reading;
    std::unique_ptr<Reading> reading_;
};

}  // namespace tarnwick
