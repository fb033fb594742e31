#include "sync/document_filter.h"

#include <fnmatch.h>

#include <cctype>
#include <ctime>

#include "base/exit_code.h"
#include "sync/name_template.h"

namespace mfpbox::sync {

namespace {

// The seconds of a duration's unit, or 0 for an unknown one.
long long unit_seconds(char unit) {
    switch (unit) {
        case 's':
            return 1;
        case 'm':
            return 60;
        case 'h':
            return 3600;
        case 'd':
            return 86400;
        case 'w':
            return 7 * 86400;
        default:
            return 0;
    }
}

// When the device saved the document, or nothing for a date it cannot be
// read from. A date without a zone is the device's local time, taken to be
// this machine's.
std::optional<std::chrono::system_clock::time_point> saved_at(const std::string& date) {
    std::optional<SaveDate> read = read_save_date(date);
    if (!read) return std::nullopt;
    std::time_t t = 0;
    if (read->utc_offset_seconds) {
        t = timegm(&read->when) - *read->utc_offset_seconds;
    } else {
        read->when.tm_isdst = -1;
        t = std::mktime(&read->when);
    }
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(t);
}

}  // namespace

std::chrono::seconds parse_duration(const std::string& text, const std::string& option) {
    const auto bad = [&] {
        return CommandError(EXIT_USAGE, option + " " + text +
                                            " is no duration; give a number with s, m, h, d or "
                                            "w, such as 30m, 2h, 7d or 1h30m");
    };
    if (text.empty()) throw bad();
    long long total = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        long long n = 0;
        const std::size_t began = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            // Some 300 years at most: no overflow below.
            if (n > 10'000'000'000LL) throw bad();
            n = n * 10 + (text[at++] - '0');
        }
        if (at == began) throw bad();
        long long unit = 1;
        if (at < text.size()) {
            unit = unit_seconds(text[at++]);
            if (unit == 0) throw bad();
        } else if (began > 0) {
            throw bad();  // "1h30": the last number needs its unit
        }
        if (n > 10'000'000'000LL / unit) throw bad();
        total += n * unit;
        if (total > 10'000'000'000LL) throw bad();
    }
    return std::chrono::seconds(total);
}

bool DocumentFilter::name_taken(const std::string& name) const {
    for (const std::string& glob : rules_.exclude) {
        if (fnmatch(glob.c_str(), name.c_str(), 0) == 0) return false;
    }
    if (rules_.include.empty()) return true;
    for (const std::string& glob : rules_.include) {
        if (fnmatch(glob.c_str(), name.c_str(), 0) == 0) return true;
    }
    return false;
}

bool DocumentFilter::takes(const std::string& name, const std::string& save_date,
                           std::string& note) const {
    // A NUL in the device's name would cut it short for fnmatch: such a
    // name matches only what its text up to the NUL matches.
    if (!name_taken(name)) return false;
    if (!rules_.by_age()) return true;
    const auto saved = saved_at(save_date);
    if (!saved) {
        note = "the save date \"" + save_date +
               "\" cannot be read; taken whatever --max-age and --min-age say";
        return true;
    }
    const auto age = now_ - *saved;
    if (rules_.max_age && age > *rules_.max_age) return false;
    if (rules_.min_age && age < *rules_.min_age) return false;
    return true;
}

}  // namespace mfpbox::sync
