#include "device/client_setup.h"

#include <cmath>
#include <memory>
#include <mutex>

#include "base/exit_code.h"
#include "device/option_secrets.h"
#include "device/secret.h"
#include "tarnwick/network.h"

namespace mfpbox {

namespace {

void name_device(tarnwick::MfpSoapClient& client, const ClientSetup& setup) {
    client.set_proxy_option(setup.proxy);
    if (!client.set_server(setup.device.c_str(), setup.https.on)) {
        throw CommandError(EXIT_UNREACHABLE, "cannot use the device address \"" + setup.device +
                                                 "\" (unknown host or bad port); give -d "
                                                 "HOST[:PORT] with a port from 1 to 65535");
    }
    if (!setup.proxy || !client.is_need_auth_proxy()) return;
    const char* const how_to_give =
        "the proxy asks for credentials; give --proxy-user NAME and --proxy-password-file FILE "
        "(or MFPBOX_PROXY_PASSWORD)";
    if (setup.proxy_user.empty()) throw CommandError(EXIT_USAGE, how_to_give);
    std::string pass = setup.proxy_password ? setup.proxy_password() : std::string();
    if (pass.empty()) throw CommandError(EXIT_USAGE, how_to_give);
    if (setup.trace) {
        setup.trace->add_secret(setup.proxy_user);
        setup.trace->add_secret(pass);
    }
    const bool accepted = client.auth_proxy(setup.proxy_user.c_str(), pass.c_str());
    wipe(pass);
    if (!accepted) {
        throw CommandError(EXIT_UNREACHABLE, "the proxy refused the credentials of " +
                                                 setup.proxy_user +
                                                 "; check --proxy-user and the proxy password");
    }
}

// Reads the secret once, when first asked, for every client of one setup
// (the jobs of sync make several, on their own threads).
std::function<std::string()> read_once(std::function<std::string()> read) {
    struct Once {
        ~Once() { wipe(value); }  // a secret is wiped when the last client setup goes
        std::once_flag flag;
        std::string value;
    };
    auto once = std::make_shared<Once>();
    return [once, read = std::move(read)] {
        std::call_once(once->flag, [&] { once->value = read(); });
        return once->value;
    };
}

}  // namespace

ClientSetup client_setup(const GlobalOptions& options, const std::string& device,
                         const std::string& emulator_pin) {
    ClientSetup setup;
    setup.device = device;
    setup.ns = options.ns;
    setup.user = options.user;
    setup.password = read_once([&options, device] { return user_password(options, device); });
    setup.proxy = options.proxy;
    setup.proxy_user = options.proxy_user;
    setup.proxy_password = read_once([&options] { return proxy_password(options); });
    setup.timeout_msec = static_cast<unsigned int>(options.timeout_seconds * 1000.0 + 0.5);
    setup.max_time_msec = static_cast<unsigned int>(options.max_time_seconds * 1000.0 + 0.5);
    setup.max_filesize = options.max_filesize;
    setup.https = https_trust(options, emulator_pin);
    if (!options.trace.file.empty()) {
        setup.trace = std::make_shared<TraceSink>(options.trace, device);
        setup.trace->add_user(options.user);
        // Known before any client asks: they never reach the device, but a
        // proxy's page or a log line in an answer may repeat them.
        setup.trace->add_secret(options.proxy_user);
    }
    return setup;
}

void settle_client_setup(const ClientSetup& setup) {
    tarnwick::MfpSoapClient client;
    name_device(client, setup);
    set_device_trust(client, setup.https, setup.device, setup.proxy, setup.timeout_msec);
    std::string pass = setup.password ? setup.password() : std::string();
    wipe(pass);
}

void start_client(tarnwick::MfpSoapClient& client, const ClientSetup& setup,
                  tarnwick::ResultWindow* window, const std::string& download_dir,
                  unsigned int check_interval_msec) {
    name_device(client, setup);
    set_device_trust(client, setup.https, setup.device, setup.proxy, setup.timeout_msec);
    std::string pass = setup.password ? setup.password() : std::string();
    if (!setup.user.empty()) client.set_account(true, setup.user.c_str(), pass.c_str());
    if (setup.trace) {
        setup.trace->add_secret(pass);
        client.set_exchange_observer(setup.trace.get());
    }
    wipe(pass);
    client.set_soap_namespace(setup.ns.c_str());
    if (!download_dir.empty()) client.set_download_dir(download_dir.c_str());
    client.set_callback_window_handle(window);
    client.set_response_timeout_msec(setup.timeout_msec);
    // A file transfer that stalls (less than 1 KiB/s) for as long as one
    // exchange may take ends too; --max-time bounds the whole transfer,
    // --max-filesize its size.
    client.set_download_low_speed_limit(
        tarnwick::HttpClient::DEFAULT_LOW_SPEED_BYTES,
        static_cast<unsigned int>(std::ceil(setup.timeout_msec / 1000.0)));
    client.set_download_timeout_msec(setup.max_time_msec);
    client.set_max_download_bytes(setup.max_filesize);
    client.set_download_check_interval_msec(check_interval_msec);
    // A device that has the file ready at once is asked at once; a slow one
    // no more often than the interval would.
    client.set_download_poll_schedule(tarnwick::DOWNLOAD_POLL_SCHEDULE_ADAPTIVE);
    if (!client.start_service(1)) {
        throw CommandError(EXIT_USAGE, "the client did not start; check -d and --namespace");
    }
}

}  // namespace mfpbox
