#pragma once

// The question before a command removes much: asked on the terminal, where
// only "y" or "yes" goes ahead; without a terminal --yes must have been given.

#include <string>

namespace mfpbox {

// True to go ahead: yes was given, or the answer to question ("remove 6
// documents from user/1?") was yes. Throws CommandError (usage) when
// standard input is no terminal and yes was not given; option_hint then
// says what to give ("doc rm --all").
bool confirm(const std::string& question, bool yes, const std::string& command);

}  // namespace mfpbox
