// TextTable: rows of text cells laid out in aligned columns under a header
// line, as archive listings show them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace brackenmoor_dat::explorer {

// How a column's cells line up: text to the left, numbers to the right.
enum class Alignment { Left, Right };

// A column: its header and the alignment of its cells (the header included).
struct Column {
  std::string header;
  Alignment alignment = Alignment::Left;
};

// Collects rows, then renders them with every column as wide as its widest
// cell, columns separated by two spaces, no trailing spaces.
class TextTable {
 public:
  explicit TextTable(std::vector<Column> columns) : columns_(std::move(columns)) {}

  // Adds a row; it must hold one cell per column.
  void add_row(std::vector<std::string> cells);

  std::size_t row_count() const noexcept { return rows_.size(); }

  // The header line and one line per row, each ending in a line break.
  std::string render() const;

 private:
  std::vector<Column> columns_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace brackenmoor_dat::explorer
