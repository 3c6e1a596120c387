#include "mount_log.hpp"

#include <syslog.h>

#include <string>

#include "help_text.hpp"

namespace brackenmoor_dat::explorer {

void MountLog::write(std::string_view line) const {
  if (system_log_) {
    const std::string text(line);
    ::syslog(LOG_ERR, "%s", text.c_str());
    return;
  }
  // One call per line, so that lines of several threads do not mix.
  const std::string text = std::string(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stream_);
  std::fflush(stream_);
}

void MountLog::use_system_log() {
  static const std::string identity(PROGRAM_NAME);
  ::openlog(identity.c_str(), LOG_PID, LOG_USER);
  system_log_ = true;
}

}  // namespace brackenmoor_dat::explorer
