// ProgressBar: a one-line bar redrawn in place on a terminal while many files
// are worked through.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace brackenmoor_dat::explorer {

// Width of the bar between its brackets, in characters.
inline constexpr std::size_t PROGRESS_BAR_WIDTH = 40;

// The bar's text for `done` of `total` items: "[####....]  45% 123/456 files".
// An empty total shows as complete.
std::string progress_line(std::size_t done, std::size_t total);

// Draws progress_line on `terminal`, redrawing when the percentage changes, at
// the end, and otherwise at most ten times a second; with a null terminal it
// draws nothing. Clears its line when destroyed.
class ProgressBar {
 public:
  ProgressBar(std::FILE* terminal, std::size_t total);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar() { clear(); }

  // Counts one more item done and redraws if the text changed.
  void advance();

  // Removes the bar from its line, so that a message can be written there; the
  // next advance draws it again.
  void clear();

 private:
  void draw(bool forced);

  std::FILE* terminal_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::string shown_;
  std::size_t shown_percent_ = 0;
  std::chrono::steady_clock::time_point shown_at_{};
};

}  // namespace brackenmoor_dat::explorer
