// The simplest way to use the library: SyncClient makes a request and waits
// for its result on this thread. Lists the boxes of the device, then
// downloads one page with its progress shown.
//
//   example_sync_call HOST[:PORT] [BOX_NUMBER DOCUMENT PAGE [DIR]]
//
// The result returned is the caller's own, of the class the operation names;
// it stays valid after the wait.

#include <tarnwick/tarnwick.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Prints the device's error and says whether the result is a success.
bool succeeded(const tarnwick::ResultInfo* result, const char* what) {
    if (result == nullptr) {
        std::fprintf(stderr, "%s: refused (see the log)\n", what);
        return false;
    }
    if (result->get_result_code() != tarnwick::RESULT_CODE_SUCCESS) {
        std::fprintf(stderr, "%s failed: %s\n", what, result->get_error_msg());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc < 5) {
        std::fprintf(stderr, "usage: %s HOST[:PORT] [BOX_NUMBER DOCUMENT PAGE [DIR]]\n", argv[0]);
        return 64;
    }
    tarnwick::MfpSoapClient client;
    if (!client.set_server(argv[1], false)) {
        std::fprintf(stderr, "unknown device %s\n", argv[1]);
        return 69;
    }
    client.set_soap_namespace("http://www.example.com/mfp/boxservice");
    client.set_download_dir(argc > 5 ? argv[5] : ".");
    client.set_download_check_interval_msec(200);
    // Ask at once whether the page is ready, instead of after 200 ms.
    client.set_download_poll_schedule(tarnwick::DOWNLOAD_POLL_SCHEDULE_ADAPTIVE);
    client.start_service();

    tarnwick::SyncClient sync(client);
    const unsigned int timeout_ms = 30000;
    std::unique_ptr<tarnwick::ResultInfo> result = sync.call(
        [](tarnwick::MfpSoapClient& c) { return c.service_box_get_list(tarnwick::BOX_TYPE_USER); },
        timeout_ms);
    if (!succeeded(result.get(), "listing boxes")) return 69;
    for (const tarnwick::BoxListInfo& box :
         static_cast<const tarnwick::ResultInfo_BoxList&>(*result).get_list()) {
        std::printf("user box %s %s\n", box.get_no(), box.get_name());
    }
    if (argc < 5) return 0;

    // Progress notices come to this handler, on this thread, inside the wait.
    sync.set_progress_handler([](const tarnwick::ResultInfo& notice) {
        const auto& p = static_cast<const tarnwick::ResultInfo_DownloadProgress&>(notice);
        std::fprintf(stderr, "\r%u of %u bytes", p.get_progress_size(), p.get_total_size());
    });
    const tarnwick::BoxHandle box(tarnwick::BOX_TYPE_USER, argv[2], "");
    const char* document = argv[3];
    const unsigned int page = static_cast<unsigned int>(std::strtoul(argv[4], nullptr, 10));
    result = sync.call(
        [&](tarnwick::MfpSoapClient& c) {
            return c.service_doc_download(box, tarnwick::IMAGE_TYPE_PDF, document, page);
        },
        timeout_ms);
    std::fprintf(stderr, "\n");
    if (!succeeded(result.get(), "download")) return 69;
    std::printf("saved %s\n",
                static_cast<const tarnwick::ResultInfo_Download&>(*result).get_local_file_path());
    return 0;
}
