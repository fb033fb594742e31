/*
 * Escapes cells once, as rows are added, and keeps the rows until print, which must measure all of
 * them before it can write the first line.
 */
#include "term/table.h"

#include <algorithm>

#include "term/terminal_text.h"

namespace mfpbox {

void Table::add(const std::vector<std::string>& row) {
    std::vector<std::string> shown;
    shown.reserve(row.size());
    for (const std::string& cell : row) shown.push_back(printable(cell));
    rows_.push_back(std::move(shown));
}

void Table::print(std::ostream& out) const {
    std::vector<std::size_t> widths(header_.size(), 0);
    auto measure = [&widths](const std::vector<std::string>& row) {
        // Cells beyond the header's columns are neither measured nor printed.
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], display_width(row[i]));
        }
    };
    measure(header_);
    for (const auto& row : rows_) measure(row);

    auto print_row = [&](const std::vector<std::string>& row) {
        std::string line;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const std::string cell = i < row.size() ? row[i] : "";
            line += cell;
            // The subtraction cannot wrap, since measure saw each cell printed here: in a column 5
            // wide, "ab" gets 5 - 2 + 2 = 5 spaces.
            if (i + 1 < widths.size())
                line += std::string(widths[i] - display_width(cell) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    };
    print_row(header_);
    for (const auto& row : rows_) print_row(row);
}

}  // namespace mfpbox
