#include "cli/serve_command.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "device/device_driver.h"
#include "device/device_site.h"
#include "device/option_secrets.h"
#include "device/stop_signal.h"
#include "serve/api_routes.h"
#include "serve/stop_watch.h"
#include "serve/web_server.h"

namespace mfpbox::serve {

namespace {

// A private directory for the files the library writes, removed at the end.
class ScratchDir {
  public:
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/mfpbox-serve-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw CommandError(EXIT_CANT_CREATE, "serve: cannot create a temporary directory in " +
                                                     pattern +
                                                     "; set TMPDIR to a writable directory");
        }
        path_ = pattern;
        for (const char* sub : {"pages", "job-pages", "jobs"}) {
            std::filesystem::create_directory(path_ + "/" + sub);
        }
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string sub(const char* name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace

void ServeCommand::add_options(CLI::App& cmd) {
    cmd.add_option("--listen", listen,
                   "HOST:PORT to listen on (127.0.0.1 and a free port by default)")
        ->capture_default_str();
    cmd.add_flag("--allow-remote", allow_remote,
                 "Allow --listen on an address other machines can reach");
    cmd.add_option("--seconds", seconds, "Stop by itself after this many seconds")
        ->check(CLI::Range(0.1, 31536000.0));
    cmd.add_flag("--until-stdin-closes", until_stdin_closes,
                 "Stop when standard input reaches its end (for scripts and tests)");
}

namespace {

// How often a download job asks whether its file is ready: a person waits.
constexpr unsigned int kDownloadCheckMsec = 250;

// Serves the page through web until stop says; the device's requests under
// way are cancelled before the server goes.
void serve_until_stopped(const GlobalOptions& o, WebServer& web, const DeviceSite& site,
                         StopWatch& watch) {
    ScratchDir scratch;
    StopSignal stop;
    // Two clients: downloads run on their own, so that the grid and the
    // previews do not wait behind a long document.
    DeviceDriver browsing(site.setup(), scratch.sub("pages"), stop, kDownloadCheckMsec);
    DeviceDriver downloading(site.setup(), scratch.sub("job-pages"), stop, kDownloadCheckMsec);
    BoxPasswords passwords(box_password(o));
    BoxOperations browse_ops(browsing, passwords);
    BoxOperations download_ops(downloading, passwords);
    ThumbnailCache thumbnails(browse_ops);
    PreviewCache previews(browse_ops);
    DownloadJobs jobs(download_ops, scratch.sub("jobs"));
    ApiParts parts{site.device(), site.emulated(), browse_ops, passwords,
                   thumbnails,    previews,        jobs};
    add_api_routes(web.http(), parts);
    // Whatever ends this scope, the server's threads stop using the parts
    // first: the stop cancels every request under way, and the two clients
    // give up on a device that does not answer side by side.
    struct Stopper {
        StopSignal& stop;
        WebServer& web;
        DeviceDriver& browsing;
        DeviceDriver& downloading;
        DownloadJobs& jobs;
        ~Stopper() {
            stop.request(EXIT_OK);
            std::thread other([this] { downloading.close(); });
            browsing.close();
            other.join();
            jobs.stop();
            web.stop();
        }
    } stopper{stop, web, browsing, downloading, jobs};
    web.start();
    std::cout << web.url() << std::endl;
    if (!o.quiet) {
        std::cerr << "mfpbox serve: the page for " << site.device() << " is at the address "
                  << "above; Ctrl-C stops it\n";
    }
    const std::string why = watch.wait();
    if (!o.quiet) std::cerr << "mfpbox serve: stopped (" << why << ")\n";
}

}  // namespace

ListenAddress ServeCommand::checked_address() const {
    const ListenAddress address = ListenAddress::parse(listen);
    if (!address.loopback() && !allow_remote) {
        throw CommandError(EXIT_USAGE, "serve: " + listen +
                                           " is not a loopback address: anyone who reaches it "
                                           "with the token gets the device; add --allow-remote "
                                           "if that is meant");
    }
    return address;
}

void ServeCommand::run(Context& ctx) {
    const GlobalOptions& o = ctx.options();
    const ListenAddress address = checked_address();
    if (o.emulator == !o.device.empty()) {
        throw CommandError(EXIT_USAGE,
                           "serve: give -d HOST[:PORT] (or MFPBOX_DEVICE), or --emulator");
    }
    std::optional<std::chrono::milliseconds> limit;
    if (seconds > 0) limit = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    StopWatch stop(until_stdin_closes, limit);
    // Bound first: a taken port fails before anything else starts.
    WebServer web(address);
    const DeviceSite site(o);
    serve_until_stopped(o, web, site, stop);
}

}  // namespace mfpbox::serve

namespace mfpbox {

const CommandTable& serve_commands() {
    static const CommandTable table = {
        {"", "serve", "Serve a local web page for the device's boxes and documents",
         make_command<serve::ServeCommand>},
    };
    return table;
}

}  // namespace mfpbox
