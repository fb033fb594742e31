/*
 * Runs the serve command from its options to an orderly stop. run() checks the address and the
 * device, arms the stop watch, gathers the passwords, then builds the layers from the bottom up:
 * scratch directory, device gateways, box operations, caches and jobs, web server. Upper layers
 * use the lower ones, so the order of the locals matters: they are destroyed in reverse. Once the
 * address is printed, the thread waits for a reason to stop and then stops the parts, device side
 * first.
 */
#include "serve/serve_command.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "mfpemu/emulator.h"
#include "secret.h"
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
        // An unset or empty TMPDIR falls back to /tmp. mkdtemp() replaces the six X's in place, so
        // pattern holds the real name afterwards, and it creates the directory with mode 0700.
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/mfpbox-serve-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw CommandError(EXIT_CANT_CREATE, "serve: cannot create a temporary directory in " +
                                                     pattern +
                                                     "; set TMPDIR to a writable directory");
        }
        path_ = pattern;
        // run() asks for these three names through sub(), which only builds a path, so a further
        // subdirectory must be added here too.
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

// Without a user no password is looked for. With one, a missing or empty password is an error,
// unlike in the two readers below, which fall back to an empty string.
std::string read_password(const GlobalOptions& o, const std::string& device) {
    if (o.user.empty()) return "";
    SecretSource source;
    source.what = "password";
    source.file = o.password_file;
    source.from_stdin = o.password_stdin;
    source.env = "MFPBOX_PASSWORD";
    source.prompt = true;
    source.prompt_text = "Password for " + o.user + "@" + device + ": ";
    source.how = "--password-file FILE, --password-stdin or MFPBOX_PASSWORD";
    const std::optional<std::string> pass = read_secret(source);
    if (!pass || pass->empty()) {
        throw CommandError(EXIT_USAGE, "no password for user " + o.user + "; give " + source.how);
    }
    return *pass;
}

std::string read_box_password(const GlobalOptions& o) {
    SecretSource source;
    source.what = "box password";
    source.file = o.box_password_file;
    source.from_stdin = o.box_password_stdin;
    source.env = "MFPBOX_BOX_PASSWORD";
    // Prompting is opt-in here, while read_password() turns it on for any user.
    source.prompt = o.ask_box_password;
    source.prompt_text = "Box password: ";
    source.how = "--box-password-file FILE, --box-password-stdin or MFPBOX_BOX_PASSWORD";
    return read_secret(source).value_or("");
}

std::string read_proxy_password(const GlobalOptions& o) {
    if (!o.proxy || o.proxy_user.empty()) return "";
    SecretSource source;
    source.what = "proxy password";
    source.file = o.proxy_password_file;
    source.env = "MFPBOX_PROXY_PASSWORD";
    source.prompt = has_terminal();
    source.prompt_text = "Proxy password for " + o.proxy_user + ": ";
    source.how = "--proxy-password-file FILE or MFPBOX_PROXY_PASSWORD";
    return read_secret(source).value_or("");
}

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

// Refuses an address others can reach unless --allow-remote, and a command
// line without exactly one device.
void check_arguments(const ListenAddress& address, const std::string& listen, bool allow_remote,
                     const GlobalOptions& o) {
    if (!address.loopback() && !allow_remote) {
        throw CommandError(EXIT_USAGE, "serve: " + listen +
                                           " is not a loopback address: anyone who reaches it "
                                           "with the token gets the device; add --allow-remote "
                                           "if that is meant");
    }
    // True in the two wrong cases: both given (true == true) and neither given (false == false).
    // With exactly one the sides differ.
    if (o.emulator == !o.device.empty()) {
        throw CommandError(EXIT_USAGE,
                           "serve: give -d HOST[:PORT] (or MFPBOX_DEVICE), or --emulator");
    }
}

}  // namespace

void ServeCommand::run(Context& ctx) {
    const GlobalOptions& o = ctx.options();
    const ListenAddress address = ListenAddress::parse(listen);
    check_arguments(address, listen, allow_remote, o);
    std::optional<std::chrono::milliseconds> limit;
    // The option's range starts at 0.1, which gives 100 ms, so a value that is not above zero
    // means no limit.
    if (seconds > 0) limit = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    // Made before the password prompts: a SIGTERM during start-up is kept until wait() looks for
    // it, and the time limit counts from here, not from the moment the page is up.
    StopWatch stop(until_stdin_closes, limit);

    // Declared ahead of the gateways, so it is destroyed after them and still exists while they
    // shut down.
    std::unique_ptr<mfpemu::Emulator> emulator;
    DeviceSettings settings;
    if (o.emulator) {
        emulator = std::make_unique<mfpemu::Emulator>();
        mfpemu::seed_demo(emulator->device());
        settings.device = emulator->address();
    } else {
        settings.device = o.device;
    }
    settings.ns = o.ns;
    settings.user = o.user;
    settings.password = read_password(o, settings.device);
    settings.proxy = o.proxy;
    settings.proxy_user = o.proxy_user;
    settings.proxy_password = read_proxy_password(o);
    // Adding 0.5 rounds to the nearest millisecond instead of cutting off: 0.0016 s gives 1.6 +
    // 0.5 = 2.1, so 2.
    settings.timeout_msec = static_cast<unsigned int>(o.timeout_seconds * 1000.0 + 0.5);

    // Declared before everything that is given a path in it, so the files are removed only after
    // the gateways and the jobs are gone.
    ScratchDir scratch;
    // Two clients: downloads run on their own, so that the grid and the
    // previews do not wait behind a long document.
    DeviceGateway browsing(settings, scratch.sub("pages"));
    DeviceGateway downloading(settings, scratch.sub("job-pages"));
    BoxPasswords passwords(read_box_password(o));
    BoxOperations browse_ops(browsing, passwords);
    BoxOperations download_ops(downloading, passwords);
    ThumbnailCache thumbnails(browse_ops);
    PreviewCache previews(browse_ops);
    DownloadJobs jobs(download_ops, downloading, scratch.sub("jobs"));
    ApiParts parts{
        settings.device, emulator != nullptr, browse_ops, passwords, thumbnails, previews, jobs};

    WebServer web(address);
    add_api_routes(web.http(), parts);
    web.start();
    // Standard output carries only the address, flushed by endl, so a script reading it through a
    // pipe gets it at once; the messages for people go to standard error.
    std::cout << web.url() << std::endl;
    if (!o.quiet) {
        std::cerr << "mfpbox serve: the page for " << settings.device << " is at the address "
                  << "above; Ctrl-C stops it\n";
    }
    const std::string why = stop.wait();
    // The device first: requests under way are cancelled there, then the
    // page's requests that waited on them end, then the server.
    browsing.stop();
    downloading.stop();
    jobs.stop();
    web.stop();
    if (!o.quiet) std::cerr << "mfpbox serve: stopped (" << why << ")\n";
}

}  // namespace mfpbox::serve

namespace mfpbox {

const CommandTable& serve_commands() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const CommandTable table = {
        {"", "serve", "Serve a local web page for the device's boxes and documents",
         make_command<serve::ServeCommand>},
    };
    return table;
}

}  // namespace mfpbox
