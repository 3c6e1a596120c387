#include "tabulation_hash.hpp"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <span>

namespace brackenmoor_dat {

TabulationHash::TabulationHash() noexcept {
  const auto bytes = std::as_writable_bytes(std::span(tables_));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // Never waits: early in boot, before the kernel's pool is ready, it fails.
    const ssize_t count = ::getrandom(bytes.data() + filled, bytes.size() - filled, GRND_NONBLOCK);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    filled += static_cast<std::size_t>(count);
  }
  if (filled == bytes.size()) return;
  // Without the random source (kernels before 3.17, or a pool not yet ready),
  // the clock and the address the loader chose still differ from run to run.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  std::mt19937_64 generator(static_cast<std::uint64_t>(now) ^
                            reinterpret_cast<std::uintptr_t>(this));
  for (auto& table : tables_) {
    for (std::uint32_t& word : table) word = static_cast<std::uint32_t>(generator());
  }
}

}  // namespace brackenmoor_dat
