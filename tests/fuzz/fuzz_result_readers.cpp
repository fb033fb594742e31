// Every result class's reader, reached through the factory as the exchange
// reaches it: the first byte picks the service, the rest is the answer. For
// the long lists, the one-pass reader must either leave the answer or give
// the tree reader's result and log lines exactly.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "execution/soap_response.h"
#include "platform/com_error.h"
#include "result/list_answer_reader.h"
#include "support/log_capture.h"
#include "support/result_description.h"
#include "tarnwick/request.h"
#include "tarnwick/result.h"

namespace {

using namespace tarnwick;

// Every service with a result class of its own.
const SERVICE_ID kServices[] = {
    SERVICE_ID_BOX_GET_LIST,        SERVICE_ID_BOX_GET_INFO,    SERVICE_ID_BOX_CREATE,
    SERVICE_ID_BOX_GET_MIN_NO,      SERVICE_ID_BOX_MODIFY,      SERVICE_ID_FAX_SEND_BOX_MODIFY,
    SERVICE_ID_BOX_REMOVE,          SERVICE_ID_DOC_GET_LIST,    SERVICE_ID_DOC_GET_INFO,
    SERVICE_ID_DOC_MODIFY,          SERVICE_ID_DOC_COPY,        SERVICE_ID_DOC_MOVE,
    SERVICE_ID_DOC_REMOVE,          SERVICE_ID_DOC_REMOVE_ALL,  SERVICE_ID_USER_GET_LIST,
    SERVICE_ID_DOC_DOWNLOAD,        SERVICE_ID_DOC_GET_PREVIEW, SERVICE_ID_DOC_GET_THUMBNAIL,
    SERVICE_ID_GET_DOWNLOAD_STATUS, SERVICE_ID_FINISH_DOWNLOAD,
};

// Reads what a caller would read; an image size past the decoded bytes
// shows as a heap overflow.
unsigned touch(const ResultInfo& result) {
    unsigned sum = static_cast<unsigned>(result.get_result_code());
    sum += static_cast<unsigned>(std::string(result.get_error_msg()).size());
    if (const auto* thumbnail = dynamic_cast<const ResultInfo_Thumbnail*>(&result)) {
        const unsigned char* image = thumbnail->get_image();
        for (unsigned i = 0; image != nullptr && i < thumbnail->get_image_size(); ++i) {
            sum += image[i];
        }
        if (image == nullptr && thumbnail->get_image_size() != 0) __builtin_trap();
    }
    return sum;
}

// The same answer read while it arrives, in pieces of piece bytes, copied
// to a new buffer at each piece when moving: the same result and lines as
// the one-pass reading of the whole.
void check_feed(const RequestInfo& request, const std::uint8_t* data, std::size_t size,
                std::size_t piece, bool moving, const ResultInfo* whole,
                const std::vector<std::string>& whole_lines) {
    const char* const text = reinterpret_cast<const char*>(data);
    testing::LogCapture log;
    ListAnswerFeed feed(request, 0);
    std::string buffer;
    buffer.reserve(size);
    std::string moved;
    for (std::size_t at = 0; at < size; at += piece) {
        buffer.append(text + at, std::min(piece, size - at));
        if (moving) moved.assign(buffer.data(), buffer.size());
        const std::string& so_far = moving ? moved : buffer;
        feed.grown(so_far.data(), so_far.size());
    }
    const std::unique_ptr<ResultInfo> result = feed.finish(buffer.data(), buffer.size());
    if ((result == nullptr) != (whole == nullptr)) __builtin_trap();
    if (result && testing::describe(*result) != testing::describe(*whole)) __builtin_trap();
    if (log.messages() != whole_lines) __builtin_trap();
}

// The one-pass reader's reading of the answer, which must leave it or agree
// with the tree's: null when it leaves it.
std::unique_ptr<ResultInfo> one_pass(const RequestInfo& request, const std::uint8_t* data,
                                     std::size_t size, std::vector<std::string>& lines) {
    // Its own copy of exactly the answer's bytes, so that a read past them shows.
    std::unique_ptr<char[]> answer(new char[size]);
    std::memcpy(answer.get(), data, size);
    testing::LogCapture log;
    std::unique_ptr<ResultInfo> result = ListAnswerReader::read(request, answer.get(), size);
    lines = log.messages();
    if (!result && !lines.empty()) __builtin_trap();  // a line of an answer it left
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const SERVICE_ID service = kServices[data[0] % (sizeof kServices / sizeof kServices[0])];
    RequestInfo request(service, 1, "127.0.0.1");
    const bool lists = ListAnswerReader::reads(service);
    std::vector<std::string> one_pass_lines;
    const std::unique_ptr<ResultInfo> quick =
        lists ? one_pass(request, data + 1, size - 1, one_pass_lines) : nullptr;
    if (lists) {
        check_feed(request, data + 1, size - 1, 1 + data[0] % 97, (data[0] & 0x80) != 0,
                   quick.get(), one_pass_lines);
    }
    SoapResponse response;
    try {
        response.load(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        response.body();  // its references resolved, or refused
    } catch (const ComError&) {
        if (quick) __builtin_trap();  // read what the parser or the references refuse
        return 0;  // not an envelope: the exchange's own error, before any reader
    }
    if (quick && response.fault()) __builtin_trap();  // read a fault as a list
    std::unique_ptr<ResultInfo> result(ResultInfo::create_result_info(request));
    if (!result) __builtin_trap();  // every listed service has a reader
    if (quick) {
        testing::LogCapture log;
        result->load_xml(response.body());
        if (log.messages() != one_pass_lines) __builtin_trap();
        if (testing::describe(*result) != testing::describe(*quick)) __builtin_trap();
    } else {
        result->load_xml(response.body());
    }
    volatile unsigned sink = touch(*result);
    (void)sink;
    return 0;
}
