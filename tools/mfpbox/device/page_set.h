#pragma once

// The pages a command asks for: "--pages 1-3,7", one --page, or every page
// of the document. Walked one page at a time, never made into a list: a
// device may claim any page count.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mfpbox {

class PageSet {
  public:
    // More pages than this in one command are refused (a range, or a page
    // count the device claims for --all-pages).
    static constexpr std::uint64_t kMaxPages = 10000;

    // "1-3,7": ranges and single pages from 1, separated by commas. Throws
    // CommandError (usage) for anything else, or for more than kMaxPages.
    static PageSet parse(const std::string& text);
    static PageSet single(std::uint32_t page);
    // One page number as people type it: digits, from 1 to 999999999.
    static std::optional<std::uint32_t> number(const std::string& text);
    // Pages 1 to count; count is checked by the caller against kMaxPages.
    static PageSet first(std::uint32_t count);
    // Every page of a document whose device claims `count` pages. Throws
    // CommandError (an answer over the limit) past kMaxPages: its line is
    // `what`, the count, and `fewer` (how to ask for fewer pages).
    static PageSet every(std::uint64_t count, const std::string& what, const std::string& fewer);

    std::uint64_t count() const;
    // Calls each(page) in order; stops when it returns false.
    template <typename Each>
    void for_each(Each&& each) const {
        for (const auto& [from, to] : ranges_) {
            for (std::uint64_t page = from; page <= to; ++page) {
                if (!each(static_cast<std::uint32_t>(page))) return;
            }
        }
    }

  private:
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges_;  // inclusive
};

}  // namespace mfpbox
