/*
 * Forks and execs the mounting program, then follows it by polling until the mount answers or the
 * child has ended. Whether the child still lives is decided in running(), which reaps it once and
 * keeps its exit status in status_; stop() and wait() build on that. Memory and processor figures
 * are read from /proc while the child's entry exists.
 */
#include <brackenmoor_dat/testing/mount_process.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <brackenmoor_dat/testing/program_runner.hpp>

namespace brackenmoor_dat::testing {
namespace {

// The exit status a shell reports for a process ended by a signal: 128 + signal.
constexpr int SIGNAL_STATUS_BASE = 128;
constexpr std::chrono::milliseconds POLL_INTERVAL{2};

// Calls `done` every POLL_INTERVAL until it is true or PATIENCE has passed.
template <typename Done>
void wait_until(Done&& done) {
  const auto deadline = std::chrono::steady_clock::now() + MountProcess::PATIENCE;
  // `done` is asked before the clock, so it runs at least once; running out of time is not
  // reported, so callers check the state again.
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
}

}  // namespace

bool is_mounted_on(const std::filesystem::path& path) {
  struct stat parent{};
  if (::stat((path / "..").c_str(), &parent) != 0) return false;
  struct stat own{};
  // A mount whose server has gone can no longer be looked at.
  if (::stat(path.c_str(), &own) != 0) return errno == ENOTCONN;
  return own.st_dev != parent.st_dev;
}

bool MountProcess::serving() const {
  struct stat own{};
  // A FUSE mount whose server has gone still counts as mounted; the second stat fails there.
  return is_mounted_on(mountpoint_) && ::stat(mountpoint_.c_str(), &own) == 0;
}

void unmount_now(const std::filesystem::path& path) {
  if (!is_mounted_on(path)) return;
  if (::umount2(path.c_str(), MNT_DETACH) == 0) return;
  const std::string arguments[] = {"-u", "-z", path.string()};
  (void)run_program("/usr/bin/fusermount3", arguments);
}

MountProcess::MountProcess(const std::filesystem::path& program,
                           const std::filesystem::path& archive,
                           const std::vector<std::string>& options)
    : mountpoint_(directory_ / "mountpoint"), log_path_(directory_ / "mount.log") {
  std::filesystem::create_directory(mountpoint_);
  std::vector<std::string> arguments = {program.string(), "mount", archive.string(),
                                        mountpoint_.string(), "-f"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  // Built before the fork, since allocating between fork and exec is not safe when other threads
  // exist.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  child_ = ::fork();
  if (child_ == 0) {
    // Only calls that are safe between fork and exec.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Had the parent died before prctl took effect, no signal would ever come; a changed parent id
    // reveals that.
    if (::getppid() != parent) ::_exit(127);
    const int input = ::open("/dev/null", O_RDONLY);
    const int log = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || log < 0) ::_exit(127);
    ::dup2(input, STDIN_FILENO);
    ::dup2(log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (child_ < 0) return;
  wait_until([&] { return serving() || !running(); });
}

MountProcess::~MountProcess() {
  if (child_ > 0) {
    (void)stop(SIGTERM);
    if (running()) {
      ::kill(child_, SIGKILL);
      (void)wait();
    }
  }
  // Must come before directory_ is destroyed, which happens after this body, or its removal would
  // reach into the mounted file system.
  unmount_now(mountpoint_);
}

std::string MountProcess::log() const {
  std::ifstream file(log_path_, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::optional<std::uint64_t> MountProcess::peak_resident_kib() const {
  std::ifstream status("/proc/" + std::to_string(child_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // stoull skips the blanks after the 6-character label and stops at the unit: "VmHWM:   5120
    // kB" gives 5120.
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6));
  }
  return std::nullopt;
}

std::optional<double> MountProcess::processor_seconds() const {
  std::ifstream file("/proc/" + std::to_string(child_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The fields after the command's name, which is in parentheses and may hold spaces.
  const std::size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(name_end + 1));
  std::string field;
  // utime and stime are the 14th and 15th fields; the name was the 2nd.
  for (int skipped = 3; skipped < 14; ++skipped) fields >> field;
  unsigned long long user = 0;
  unsigned long long system = 0;
  if (!(fields >> user >> system)) return std::nullopt;
  // Both times are in clock ticks: 150 user and 50 system ticks at 100 per second give 2.0.
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::optional<int> MountProcess::stop(int signal) {
  // Checked first so that no signal goes to an id already reaped, which the system may have
  // reused.
  if (running()) ::kill(child_, signal);
  return wait();
}

std::optional<int> MountProcess::wait() {
  wait_until([&] { return !running(); });
  if (running()) return std::nullopt;
  return status_;
}

bool MountProcess::running() {
  // A stored status or a failed fork (child_ is -1) settles the answer without another waitpid.
  if (status_ || child_ <= 0) return false;
  int status = 0;
  if (::waitpid(child_, &status, WNOHANG) != child_) return true;
  // A child that exits with 3 is stored as 3, one ended by SIGTERM (15) as 143.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : SIGNAL_STATUS_BASE + WTERMSIG(status);
  return false;
}

}  // namespace brackenmoor_dat::testing
