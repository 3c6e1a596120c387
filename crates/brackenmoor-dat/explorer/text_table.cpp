/*
 * Stores rows of text and lays them out in two passes. add_row admits only rows with one cell per
 * column, which lets render and render_line index columns, widths and cells together. render first
 * finds each column's width over the header and all rows, then passes the header and each row
 * through render_line.
 */
#include "text_table.hpp"

#include <algorithm>
#include <stdexcept>

namespace brackenmoor_dat::explorer {

void TextTable::add_row(std::vector<std::string> cells) {
  if (cells.size() != columns_.size()) {
    throw std::invalid_argument("TextTable::add_row: one cell per column is needed");
  }
  rows_.push_back(std::move(cells));
}

namespace {

// Appends `cells` as one line, padding each cell to its column's width.
void render_line(std::string& out, const std::vector<Column>& columns,
                 const std::vector<std::size_t>& widths, const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t column = 0; column < columns.size(); ++column) {
    if (column > 0) line += "  ";
    const std::string& cell = cells[column];
    // The width is the largest cell size in the column, so this subtraction cannot wrap.
    const std::string padding(widths[column] - cell.size(), ' ');
    if (columns[column].alignment == Alignment::Right) {
      line += padding + cell;
    } else {
      line += cell + padding;
    }
  }
  // For a line of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so the whole line
  // is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  out += line;
  out += '\n';
}

}  // namespace

std::string TextTable::render() const {
  std::vector<std::size_t> widths;
  std::vector<std::string> headers;
  for (const Column& column : columns_) {
    widths.push_back(column.header.size());
    headers.push_back(column.header);
  }
  for (const auto& row : rows_) {
    for (std::size_t column = 0; column < row.size(); ++column) {
      widths[column] = std::max(widths[column], row[column].size());
    }
  }
  std::string out;
  render_line(out, columns_, widths, headers);
  for (const auto& row : rows_) render_line(out, columns_, widths, row);
  return out;
}

}  // namespace brackenmoor_dat::explorer
