/*
 * Prints in two rounds: the first measures every cell to find the column widths, the second pads
 * to them, so nothing is written until all rows are known.
 */
#include "table.h"

#include <algorithm>

namespace mfpbox {

namespace {

// Characters of a UTF-8 text: every byte that does not continue a sequence.
std::size_t width(const std::string& text) {
    // "é" is the bytes C3 A9; A9 masks to 0x80 and is not counted, which leaves a width of 1.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

void Table::print(std::ostream& out) const {
    // The header fixes the number of columns: further cells of a row are dropped, missing ones
    // print as empty.
    std::vector<std::size_t> widths(header_.size(), 0);
    auto measure = [&widths](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], width(row[i]));
        }
    };
    measure(header_);
    for (const auto& row : rows_) measure(row);

    auto print_row = [&](const std::vector<std::string>& row) {
        std::string line;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const std::string cell = i < row.size() ? row[i] : "";
            line += cell;
            // The subtraction cannot wrap, because every printed cell was measured before.
            if (i + 1 < widths.size()) line += std::string(widths[i] - width(cell) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    };
    print_row(header_);
    for (const auto& row : rows_) print_row(row);
}

}  // namespace mfpbox
