#pragma once

// The secrets of a trace replaced by placeholders, the same secret always by
// the same one ("<password-1>", "<token-1>", "<user-1>"), so that a replay can
// map them back. Inside XML the placeholder is written escaped
// ("&lt;password-1&gt;"): the envelope stays well formed and its text reads
// as the placeholder.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace mfpbox {

class TraceRedactor {
  public:
    // anonymise: user names are replaced too (by "<user-N>").
    explicit TraceRedactor(bool anonymise) : anonymise_(anonymise) {}

    // A secret known beforehand (the account's password, the proxy's
    // credentials); empty ones are ignored.
    void add_secret(const std::string& value);
    // A user name, replaced only when anonymising.
    void add_user(const std::string& name);

    // An XML text: every element whose name ends in "Password" (and, when
    // anonymising, "UserName" or "LoginName") taken as a secret, then every
    // secret known so far replaced.
    std::string xml(const std::string& text);
    // Any other text (a path, a header): the secrets known so far replaced,
    // and download tokens (path parts of 16 or more hex digits).
    std::string plain(const std::string& text);

  private:
    enum class Kind { PASSWORD, USER, TOKEN };
    const std::string& name_of(Kind kind, const std::string& value);
    void learn_elements(const std::string& text);
    void learn_tokens(const std::string& text);
    std::string replace(const std::string& text, bool in_xml) const;

    bool anonymise_;
    std::map<std::string, std::string> placeholders_;  // secret -> "<kind-N>"
    std::map<Kind, int> counts_;
};

}  // namespace mfpbox
