#pragma once

// How mfpbox's --help reads: each option's value named for people (SECONDS,
// FILE, BOX), choices as pdf|tiff, defaults in words, the global options in
// groups, and usage lines without the parser's notation ("[BOX DIR(2x)]").

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

namespace mfpbox {

// The word --help shows for an option's value ("SECONDS", "pdf|tiff|jpg|png");
// "" for a flag.
std::string value_name(const CLI::Option& option);

class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_option_opts(const CLI::Option* option) const override;
    std::string make_option_usage(const CLI::Option* option) const override;
};

// The formatter every command of the app uses.
std::shared_ptr<HelpFormatter> help_formatter();

}  // namespace mfpbox
