#pragma once

// Which documents of a listing a sync takes: --include and --exclude globs
// on the document's name (a name is taken when it matches an --include, if
// any is given, and no --exclude), --max-age and --min-age on the device's
// save date. A save date that cannot be read is taken, with a note: a
// filter on age never hides a document for a form it does not know.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace mfpbox::sync {

struct FilterRules {
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    std::optional<std::chrono::seconds> max_age;  // taken: saved at most this long ago
    std::optional<std::chrono::seconds> min_age;  // taken: saved at least this long ago

    bool by_age() const { return max_age.has_value() || min_age.has_value(); }
};

// "90", "30s", "30m", "2h", "7d", "2w", "1h30m" (a bare number is seconds).
// Throws CommandError (usage) naming the option for anything else.
std::chrono::seconds parse_duration(const std::string& text, const std::string& option);

class DocumentFilter {
  public:
    DocumentFilter(const FilterRules& rules, std::chrono::system_clock::time_point now)
        : rules_(rules), now_(now) {}

    // Whether a document of that name and save date is taken; `note` is set
    // when its date could not be read for an age rule.
    bool takes(const std::string& name, const std::string& save_date, std::string& note) const;

  private:
    bool name_taken(const std::string& name) const;

    const FilterRules& rules_;
    const std::chrono::system_clock::time_point now_;
};

}  // namespace mfpbox::sync
