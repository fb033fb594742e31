/*
 * Asks on standard error, which leaves standard output to the command's results, and takes one
 * line of standard input as the answer.
 */
#include "term/confirm.h"

#include <unistd.h>

#include <iostream>

#include "base/exit_code.h"
#include "term/terminal_text.h"

namespace mfpbox {

bool confirm(const std::string& question, bool yes, const std::string& command) {
    if (yes) return true;
    // Checked before asking, so that piped data is never read as an answer.
    if (!isatty(STDIN_FILENO)) {
        throw CommandError(EXIT_USAGE, command +
                                           " asks first, and standard input is no terminal; "
                                           "give --yes to go ahead, or --dry-run to see what "
                                           "would be removed");
    }
    std::cerr << printable(question) << " [y/N] " << std::flush;
    std::string answer;
    // End of input counts as no.
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

}  // namespace mfpbox
