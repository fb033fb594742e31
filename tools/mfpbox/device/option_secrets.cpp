/*
 * Maps the global options onto a SecretSource for each kind of password and lets read_secret fetch
 * it. The functions differ in the sources they fill in and in what a missing value means: the user
 * password is required once a user is named, while the others come back as an empty string.
 * Nothing is stored here, so each call reads its sources again.
 */
#include "device/option_secrets.h"

#include <optional>

#include "base/exit_code.h"
#include "device/secret.h"

namespace mfpbox {

std::string user_password(const GlobalOptions& o, const std::string& device) {
    if (o.user.empty()) {
        if (!o.password_file.empty() || o.password_stdin) {
            throw CommandError(EXIT_USAGE, "a password was given without a user; add -u NAME");
        }
        return "";
    }
    SecretSource source;
    source.what = "password";
    source.file = o.password_file;
    source.from_stdin = o.password_stdin;
    source.env = "MFPBOX_PASSWORD";
    source.command = o.password_command;
    // The option is in seconds and may have a fraction: 0.5 becomes 500 ms, and anything finer
    // than a millisecond is cut off.
    source.command_timeout =
        std::chrono::milliseconds(static_cast<long long>(o.password_command_seconds * 1000.0));
    source.value = o.profile_password;
    source.prompt = true;
    source.prompt_text = "Password for " + o.user + "@" + device + ": ";
    source.how =
        "--password-file FILE, --password-stdin, MFPBOX_PASSWORD or a profile's password_command";
    std::optional<std::string> pass = read_secret(source);
    // An empty password counts as none here, whereas box and proxy passwords may be empty.
    if (!pass || pass->empty()) {
        wipe(pass);
        throw CommandError(EXIT_USAGE, "no password for user " + o.user + "; give " + source.how +
                                           ", or answer the prompt");
    }
    // Copied first, because pass is handed to wipe before the return.
    std::string text = *pass;
    wipe(pass);
    return text;
}

std::string box_password(const GlobalOptions& o) {
    SecretSource source;
    source.what = "box password";
    source.file = o.box_password_file;
    source.from_stdin = o.box_password_stdin;
    source.env = "MFPBOX_BOX_PASSWORD";
    source.prompt = o.ask_box_password;
    source.prompt_text = "Box password: ";
    source.how = "--box-password-file FILE, --box-password-stdin or MFPBOX_BOX_PASSWORD";
    return read_secret(source).value_or("");
}

std::map<std::string, std::string> box_passwords(const GlobalOptions& o) {
    std::map<std::string, std::string> passwords;
    for (const auto& [box, file] : o.box_password_file_for) {
        SecretSource source;
        source.what = "box password of " + box;
        source.file = file;
        source.how = "--box-password-file " + box + "=FILE";
        passwords[box] = read_secret(source).value_or("");
    }
    // Runs after the file loop, so for a box in both maps the command's password replaces the one
    // read from its file.
    for (const auto& [box, command] : o.box_password_command_for) {
        SecretSource source;
        source.what = "box password of " + box;
        source.command = command;
        source.command_timeout =
            std::chrono::milliseconds(static_cast<long long>(o.password_command_seconds * 1000.0));
        source.how = "box_password_command.\"" + box + "\"";
        passwords[box] = read_secret(source).value_or("");
    }
    return passwords;
}

std::string proxy_password(const GlobalOptions& o) {
    if (o.proxy_user.empty()) return "";
    SecretSource source;
    source.what = "proxy password";
    source.file = o.proxy_password_file;
    source.env = "MFPBOX_PROXY_PASSWORD";
    // Without a terminal there is nobody to ask, and a password found in neither file nor
    // environment ends up as "".
    source.prompt = has_terminal();
    source.prompt_text = "Proxy password for " + o.proxy_user + ": ";
    source.how = "--proxy-password-file FILE or MFPBOX_PROXY_PASSWORD";
    return read_secret(source).value_or("");
}

}  // namespace mfpbox
