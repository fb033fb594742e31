#pragma once

// mfpbox serve: a local web page for the device's boxes and documents.

#include <CLI/CLI.hpp>
#include <string>

#include "cli/commands.h"
#include "device/listen_address.h"

namespace mfpbox::serve {

struct ServeCommand : Command {
    std::string listen = "127.0.0.1:0";
    bool allow_remote = false;
    double seconds = 0;  // 0: until stopped
    bool until_stdin_closes = false;

    void add_options(CLI::App& cmd) override;
    void run(Context& ctx) override;

  private:
    // The --listen address, refused when not loopback without --allow-remote.
    ListenAddress checked_address() const;
};

}  // namespace mfpbox::serve
