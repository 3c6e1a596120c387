/*
 * Spawns a child program, gathers its output and turns its wait status into a result. run_program
 * first settles where each stream goes, then starts the child, loops until waitpid reports its
 * end, and only then reads the capture files. When either stream asks for a terminal, one
 * PseudoTerminal serves both, and the loop alternates between draining it and checking for the
 * child's exit. With both streams on the terminal, out and err each hold the same merged text.
 */
#include "program_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include <brackenmoor_dat/testing/temporary_directory.hpp>

extern char** environ;

namespace brackenmoor_dat::explorer::testing {

namespace {

// Reads errno, so it must be called before another library call can change it.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The controlling side of a pseudo-terminal; the child opens the other side.
class PseudoTerminal {
 public:
  PseudoTerminal() : controller_(posix_openpt(O_RDWR | O_NOCTTY)) {
    if (controller_ < 0 || grantpt(controller_) != 0 || unlockpt(controller_) != 0) {
      fail("opening a pseudo-terminal");
    }
    // Non-blocking reads let drain_into empty the terminal and return on EAGAIN; a blocking read
    // would hold up run_program while the child is silent.
    const int flags = fcntl(controller_, F_GETFL);
    fcntl(controller_, F_SETFL, flags | O_NONBLOCK);
    // ptsname returns storage that a later call may overwrite, so the name is copied into a
    // string.
    device_ = ptsname(controller_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal() { close(controller_); }

  const std::string& device() const noexcept { return device_; }

  // Appends what is waiting on the terminal to `into`; false once the child's
  // side is closed.
  bool drain_into(std::string& into) const {
    char buffer[4096];
    for (;;) {
      const ssize_t count = read(controller_, buffer, sizeof buffer);
      if (count > 0) {
        into.append(buffer, static_cast<std::size_t>(count));
      } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
        return true;
      } else {
        return false;  // EIO: no process holds the terminal open any more
      }
    }
  }

  void wait_for_output(int milliseconds) const {
    pollfd poll_entry{.fd = controller_, .events = POLLIN, .revents = 0};
    poll(&poll_entry, 1, milliseconds);
  }

 private:
  int controller_;
  std::string device_;
};

}  // namespace

ProgramResult run_program(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments, const RunOptions& options) {
  brackenmoor_dat::testing::TemporaryDirectory captures;
  std::optional<PseudoTerminal> terminal;
  if (options.out_on_terminal || options.err_on_terminal) terminal.emplace();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const std::string out_path =
      !options.out_file.empty() ? options.out_file.string() : (captures / "out").string();
  const std::string err_path = (captures / "err").string();
  const auto attach = [&](int descriptor, bool on_terminal, const std::string& path) {
    // A terminal request wins over out_file, here and again when the result is filled in.
    if (on_terminal) {
      posix_spawn_file_actions_addopen(&actions, descriptor, terminal->device().c_str(), O_RDWR,
                                       0);
    } else {
      posix_spawn_file_actions_addopen(&actions, descriptor, path.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
  };
  attach(STDOUT_FILENO, options.out_on_terminal, out_path);
  attach(STDERR_FILENO, options.err_on_terminal, err_path);

  std::vector<std::string> argument_texts{program.string()};
  argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into argument_texts, which must stay unchanged until posix_spawn returns.
  for (std::string& text : argument_texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // posix_spawn returns its error code instead of setting errno, which is where fail looks.
    errno = spawned;
    fail("starting " + program.string());
  }

  ProgramResult result;
  std::string terminal_output;
  int status = 0;
  for (;;) {
    // A terminal holds little; keep reading it so that the child never blocks.
    if (terminal) {
      terminal->wait_for_output(20);
      terminal->drain_into(terminal_output);
    }
    // With a terminal, WNOHANG gives 0 while the child runs and the loop goes back to draining;
    // without one, the call blocks until the child ends. An interrupted wait is simply repeated.
    const pid_t waited = waitpid(child, &status, terminal ? WNOHANG : 0);
    if (waited == child) break;
    if (waited < 0 && errno != EINTR) fail("waiting for " + program.string());
  }
  // Picks up what the child wrote between the last drain and its exit.
  if (terminal) terminal->drain_into(terminal_output);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // A caller's out_file is not read back and out stays empty; reading a device such as /dev/full
  // would never reach an end.
  result.out = options.out_on_terminal ? terminal_output
               : options.out_file.empty() ? read_whole_file(out_path)
                                          : std::string();
  result.err = options.err_on_terminal ? terminal_output : read_whole_file(err_path);
  return result;
}

}  // namespace brackenmoor_dat::explorer::testing
