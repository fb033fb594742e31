#pragma once

// An aligned text table for people: a header row, then one row per record,
// columns padded to their widest cell (counted in characters, not bytes).

#include <ostream>
#include <string>
#include <vector>

namespace mfpbox {

class Table {
  public:
    explicit Table(std::vector<std::string> header) : header_(std::move(header)) {}

    void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
    bool empty() const { return rows_.empty(); }
    void print(std::ostream& out) const;

  private:
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace mfpbox
