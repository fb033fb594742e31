/*
 * Turns typed page lists, single numbers and page counts into inclusive ranges, kept in the order
 * given and never sorted or merged. parse() reads both ends of an item through page_number(),
 * which turns an empty result of number() into the usage error. every() puts the limit check in
 * front of first(). Sizes are computed from the range ends, so a huge range costs no more than a
 * short one.
 */
#include "device/page_set.h"

#include <cctype>

#include "base/exit_code.h"

namespace mfpbox {

namespace {

const char* const kPagesUsage = "; give pages as --pages 1-3,7 (from 1, ranges ascending)";

std::uint32_t page_number(const std::string& text, const std::string& all) {
    if (const auto page = PageSet::number(text)) return *page;
    throw CommandError(EXIT_USAGE, "bad page list \"" + all + "\"" + kPagesUsage);
}

}  // namespace

PageSet PageSet::parse(const std::string& text) {
    PageSet set;
    std::size_t at = 0;
    // The <= gives an empty text or a trailing comma one more, empty item, which page_number()
    // refuses: for "1," the second round starts at 2, the size. After the last item, at is size +
    // 1 and the loop ends.
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        const std::size_t dash = item.find('-');
        // Without a dash, substr(0, npos) is the whole item. "1-3-5" splits at the first dash, and
        // "3-5" then fails as a number.
        const std::uint32_t from = page_number(item.substr(0, dash), text);
        const std::uint32_t to =
            dash == std::string::npos ? from : page_number(item.substr(dash + 1), text);
        if (to < from)
            throw CommandError(EXIT_USAGE, "bad page range \"" + item + "\"" + kPagesUsage);
        set.ranges_.emplace_back(from, to);
        // Overlaps count twice: "1-3,2" is 4 pages.
        if (set.count() > kMaxPages) {
            throw CommandError(EXIT_USAGE, "more than " + std::to_string(kMaxPages) +
                                               " pages asked for; fetch them in parts");
        }
        at = comma + 1;
    }
    return set;
}

std::optional<std::uint32_t> PageSet::number(const std::string& text) {
    // Nine digits at most keep stoul from overflowing and the value within 32 bits; 0 and "000"
    // end as nullopt below.
    bool digits = !text.empty() && text.size() <= 9;
    for (char c : text) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    const unsigned long value = digits ? std::stoul(text) : 0;
    if (value == 0) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

PageSet PageSet::every(std::uint64_t count, const std::string& what, const std::string& fewer) {
    if (count > kMaxPages) {
        throw CommandError(EXIT_PROTOCOL, what + ": the device says it has " +
                                              std::to_string(count) +
                                              " pages, more than mfpbox fetches in one command (" +
                                              std::to_string(kMaxPages) + "); " + fewer);
    }
    return first(static_cast<std::uint32_t>(count));
}

PageSet PageSet::single(std::uint32_t page) {
    PageSet set;
    set.ranges_.emplace_back(page, page);
    return set;
}

PageSet PageSet::first(std::uint32_t count) {
    PageSet set;
    if (count > 0) set.ranges_.emplace_back(1, count);
    return set;
}

std::uint64_t PageSet::count() const {
    std::uint64_t n = 0;
    // Widened to 64 bits before the arithmetic; 1-3 gives 3 - 1 + 1 = 3.
    for (const auto& [from, to] : ranges_) n += std::uint64_t{to} - from + 1;
    return n;
}

}  // namespace mfpbox
