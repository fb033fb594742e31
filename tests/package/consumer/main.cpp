// A program outside the project, built against the installed package. It
// includes every exported header and calls into the shared library.
#include <tarnwick/tarnwick.h>

#include <cstdio>
#include <sstream>
#include <string>

// The library's error type is caught by name: its type information must reach
// the program from the installed header and the shared library.
static bool catches_com_error() {
    try {
        tarnwick::XmlParseUtil::get_str_value_from_simple_type(tarnwick::XmlNode());
    } catch (const tarnwick::ComError& error) {
        if (error.code() == tarnwick::ComError::kInvalidPointer) return true;
        std::printf("unexpected ComError 0x%X: %s\n", static_cast<unsigned>(error.code()),
                    error.what());
        return false;
    } catch (const std::exception& error) {
        std::printf("not caught as ComError: %s\n", error.what());
        return false;
    }
    std::puts("a missing node did not throw");
    return false;
}

int main() {
    using tarnwick::Log;
    std::ostringstream out;
    Log& log = tarnwick::LogManager::log();
    if (!log.append_output(&out)) {
        std::puts("append_output failed");
        return 1;
    }
    tarnwick::RequestID ids;
    tarnwick::RequestInfo request(tarnwick::SERVICE_ID_USER_GET_LIST, ids.get_id(), "10.0.0.5");
    request.add_param("UserName", "alice", tarnwick::VT_BSTR);
    log.puts(Log::INFO, "consumer request[%d] %s", request.get_req_id(), request.get_soap_uri());
    log.remove_output(&out);

    const std::string text = out.str();
    if (text.find("consumer request[1] http://10.0.0.5/SOAP/BoxService") == std::string::npos ||
        request.get_soap_method() != "getUserList") {
        std::printf("unexpected log text:\n%s", text.c_str());
        return 1;
    }
    // The generated version header and the loaded library agree.
    const std::string version = std::to_string(TARNWICK_VERSION_MAJOR) + "." +
                                std::to_string(TARNWICK_VERSION_MINOR) + "." +
                                std::to_string(TARNWICK_VERSION_PATCH);
    if (version != tarnwick::version() || version != TARNWICK_VERSION_STRING) {
        std::printf("version header %s, library %s\n", version.c_str(), tarnwick::version());
        return 1;
    }
    if (!catches_com_error()) return 1;
    std::puts("consumer ok");
    return 0;
}
