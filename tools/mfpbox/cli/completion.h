#pragma once

// What the shell completions ask the program: `mfpbox --completion-words
// WORD...` prints, one a line, the commands and options that may follow
// those words, so the completion scripts never hold a list that could go
// stale. It exits 1 when the last word is an option that takes a value
// (the shell then completes a file name).

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace mfpbox {

constexpr const char* kCompletionWords = "--completion-words";

int print_completion_words(const CLI::App& app, const std::vector<std::string>& words);

}  // namespace mfpbox
