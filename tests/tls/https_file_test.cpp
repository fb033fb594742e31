// HttpClient over https: the device is asked for the file only once its key
// is trusted, and a refusal is one clear log line.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mfpemu/emulator.h"
#include "support/log_capture.h"
#include "tarnwick/network.h"
#include "tarnwick/request.h"
#include "tarnwick/result.h"

namespace tarnwick::testing {
namespace {

TEST(HttpsFileTransfer, TheFileIsAskedForOnlyFromATrustedKey) {
    mfpemu::EmulatorOptions options;
    options.tls = true;
    mfpemu::Emulator device(options);
    const mfpemu::Emulator other(options);
    const std::string local =
        (std::filesystem::temp_directory_path() / "tarnwick-https-file-never-made.pdf").string();
    struct Case {
        const char* name;
        bool https;
        std::string pin;
        const char* line;  // the log line that tells the outcome
    };
    const Case cases[] = {
        // A path the device does not serve: its 404 proves the request got through.
        {"its key", true, device.tls_pin(), "httpClient::get_file() HTTP-ERROR: 404"},
        {"another key", true, other.tls_pin(),
         "httpClient::get_file() Network-ERROR: TLS: the device's public key is not the pinned "
         "one"},
        {"no pin, self-signed", true, "",
         "httpClient::get_file() Network-ERROR: TLS: the device's certificate is not trusted"},
        {"plain http", false, "", "httpClient::get_file() Network-ERROR: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = device.file_requests().size();
        LogCapture log;
        HttpClient http(false);
        http.set_https(c.https, nullptr, c.pin.c_str());
        ASSERT_TRUE(http.connect(device.address().c_str()));
        RequestInfo request(SERVICE_ID_DOC_DOWNLOAD, 1, device.address().c_str());
        ResultInfo_DownloadProgress progress(request, RESULT_CODE_SUCCESS);
        Callback callback;
        EXPECT_FALSE(
            http.get_file("/download/none.pdf", local.c_str(), callback, progress, request));
        EXPECT_TRUE(log.contains(c.line)) << log.text();
        EXPECT_EQ(device.file_requests().size(), before + (c.pin == device.tls_pin() ? 1 : 0));
        EXPECT_FALSE(std::filesystem::exists(local));
    }
}

}  // namespace
}  // namespace tarnwick::testing
