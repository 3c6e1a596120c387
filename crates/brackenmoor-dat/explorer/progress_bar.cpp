/*
 * Keeps a count, formats it as a bar and rewrites one terminal line with it. The constructor draws
 * at once; advance raises done_ and tells draw whether to skip the rate limit; clear empties
 * shown_, which makes the next advance draw without waiting.
 */
#include "progress_bar.hpp"

#include <fmt/format.h>

namespace brackenmoor_dat::explorer {

namespace {

// Returns the cursor to the start of the line and erases the line.
constexpr const char* ERASE_LINE = "\r\033[K";

// Shortest time between two redraws that change only the count.
constexpr std::chrono::milliseconds REDRAW_INTERVAL{100};

// Rounds down, so 100 appears only once done reaches total: 455 of 456 gives 99.
std::size_t percent_done(std::size_t done, std::size_t total) {
  return total == 0 ? 100 : 100 * done / total;
}

}  // namespace

std::string progress_line(std::size_t done, std::size_t total) {
  const std::size_t filled = total == 0 ? PROGRESS_BAR_WIDTH : PROGRESS_BAR_WIDTH * done / total;
  const std::size_t percent = percent_done(done, total);
  return fmt::format("[{}{}] {:3}% {}/{} files", std::string(filled, '#'),
                     std::string(PROGRESS_BAR_WIDTH - filled, '.'), percent, done, total);
}

ProgressBar::ProgressBar(std::FILE* terminal, std::size_t total)
    : terminal_(terminal), total_(total) {
  draw(true);
}

void ProgressBar::advance() {
  // done_ must not pass total_, or the unfilled width in progress_line would wrap below zero.
  if (done_ < total_) ++done_;
  draw(shown_.empty() || done_ == total_ || percent_done(done_, total_) != shown_percent_);
}

void ProgressBar::clear() {
  if (terminal_ == nullptr || shown_.empty()) return;
  fmt::print(terminal_, "{}", ERASE_LINE);
  std::fflush(terminal_);
  shown_.clear();
}

void ProgressBar::draw(bool forced) {
  if (terminal_ == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (!forced && now - shown_at_ < REDRAW_INTERVAL) return;
  std::string line = progress_line(done_, total_);
  if (line == shown_) return;
  // No erase is needed: the percentage is padded and the count only grows, so the new text covers
  // the old.
  fmt::print(terminal_, "\r{}", line);
  std::fflush(terminal_);
  shown_ = std::move(line);
  shown_percent_ = percent_done(done_, total_);
  shown_at_ = now;
}

}  // namespace brackenmoor_dat::explorer
