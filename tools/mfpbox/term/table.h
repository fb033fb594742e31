#pragma once

// An aligned text table for people: a header row, then one row per record,
// columns padded to their widest cell (in the columns a terminal gives each
// character). Cells show control bytes escaped (terminal_text.h).

#include <ostream>
#include <string>
#include <vector>

namespace mfpbox {

class Table {
  public:
    explicit Table(std::vector<std::string> header) : header_(std::move(header)) {}

    void add(const std::vector<std::string>& row);
    bool empty() const { return rows_.empty(); }
    void print(std::ostream& out) const;

  private:
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace mfpbox
