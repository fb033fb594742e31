// The local file names built from the device's and the caller's texts: every
// one stays a single entry inside the download directory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "result/local_file_name.h"
#include "tarnwick/request.h"
#include "tarnwick/result.h"

namespace {

const std::string kDir = "dl";

void check_inside(const std::string& path) {
    if (path.compare(0, kDir.size() + 1, kDir + "/") != 0) __builtin_trap();
    const std::string name = path.substr(kDir.size() + 1);
    if (name.empty() || name == "." || name == ".." || name.size() > tarnwick::kMaxFileNameBytes) {
        __builtin_trap();
    }
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    const std::string input(reinterpret_cast<const char*>(data), size);
    check_inside(local_file_name(kDir.c_str(), input));

    // The same bytes as the five texts of a download request, split at 0x01.
    std::vector<std::string> fields(1);
    for (char c : input) {
        if (c == '\x01' && fields.size() < 5) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    fields.resize(5);
    RequestInfo request(SERVICE_ID_DOC_DOWNLOAD, 1, "127.0.0.1");
    const char* names[] = {"BoxKind", "BoxNumber", "DocumentName", "PageNo", "ImageType"};
    for (int i = 0; i < 5; ++i) request.add_param(names[i], fields[i].c_str(), VT_BSTR);
    check_inside(ResultInfo_Download::get_download_path(kDir.c_str(), request));
    return 0;
}
