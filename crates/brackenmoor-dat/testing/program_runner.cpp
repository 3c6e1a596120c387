#include <brackenmoor_dat/testing/program_runner.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include <brackenmoor_dat/internal/file_descriptor.hpp>

extern char** environ;

namespace brackenmoor_dat::testing {
namespace {

// The exit status a shell reports for a process ended by a signal: 128 + signal.
constexpr int SIGNAL_STATUS_BASE = 128;

// How long to wait for the child to write to its terminal, or to sleep,
// before checking again whether it has ended.
constexpr int POLL_MILLISECONDS = 5;

std::string describe_errno(std::string_view what, int error) {
  return fmt::format("{}: {}", what, std::strerror(error));
}

// Everything in the in-memory file `descriptor`, from its start.
std::expected<std::string, std::string> read_all(int descriptor) {
  if (::lseek(descriptor, 0, SEEK_SET) < 0) return std::unexpected(describe_errno("lseek", errno));
  std::string text;
  std::array<char, 65536> buffer{};
  while (true) {
    const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::unexpected(describe_errno("read", errno));
    if (count == 0) return text;
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
}

// Argument and environment strings as the NULL-ended array exec wants.
std::vector<char*> exec_array(std::span<std::string> strings) {
  std::vector<char*> array;
  for (std::string& text : strings) array.push_back(text.data());
  array.push_back(nullptr);
  return array;
}

// The controlling side of a pseudo-terminal; the child opens the other side.
class PseudoTerminal {
 public:
  // Opens a new pseudo-terminal whose controlling side never blocks on reads.
  static std::expected<PseudoTerminal, std::string> open() {
    FileDescriptor controller(::posix_openpt(O_RDWR | O_NOCTTY));
    if (controller.get() < 0 || ::grantpt(controller.get()) != 0 ||
        ::unlockpt(controller.get()) != 0) {
      return std::unexpected(describe_errno("opening a pseudo-terminal", errno));
    }
    const int flags = ::fcntl(controller.get(), F_GETFL);
    ::fcntl(controller.get(), F_SETFL, flags | O_NONBLOCK);
    std::string device = ::ptsname(controller.get());
    return PseudoTerminal(std::move(controller), std::move(device));
  }

  // The path the child opens to write to the terminal.
  const std::string& device() const noexcept { return device_; }

  // Appends what is waiting on the terminal to `into`; false once the child's
  // side is closed.
  bool drain_into(std::string& into) const {
    std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t count = ::read(controller_.get(), buffer.data(), buffer.size());
      if (count > 0) {
        into.append(buffer.data(), static_cast<std::size_t>(count));
      } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
        return true;
      } else {
        return false;  // EIO: no process holds the terminal open any more
      }
    }
  }

  // Waits at most `milliseconds` for the child to write to the terminal.
  void wait_for_output(int milliseconds) const {
    pollfd poll_entry{.fd = controller_.get(), .events = POLLIN, .revents = 0};
    ::poll(&poll_entry, 1, milliseconds);
  }

 private:
  PseudoTerminal(FileDescriptor controller, std::string device)
      : controller_(std::move(controller)), device_(std::move(device)) {}

  FileDescriptor controller_;
  std::string device_;
};

}  // namespace

std::expected<ProgramRun, std::string> run_program(const std::filesystem::path& program,
                                                   std::span<const std::string> arguments,
                                                   const RunOptions& options) {
  // The child writes into in-memory files, read back once it has ended, so a
  // large output can never fill a pipe and stall it.
  const FileDescriptor output(::memfd_create("standard-output", MFD_CLOEXEC));
  const FileDescriptor error(::memfd_create("standard-error", MFD_CLOEXEC));
  if (output.get() < 0 || error.get() < 0)
    return std::unexpected(describe_errno("memfd_create", errno));

  std::optional<PseudoTerminal> terminal;
  if (options.out_on_terminal || options.err_on_terminal) {
    auto opened = PseudoTerminal::open();
    if (!opened) return std::unexpected(std::move(opened).error());
    terminal.emplace(std::move(*opened));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string in_file = options.in_file.empty() ? "/dev/null" : options.in_file.string();
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in_file.c_str(), O_RDONLY, 0);
  const std::string out_file = options.out_file.string();
  if (options.out_on_terminal) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, terminal->device().c_str(), O_RDWR,
                                     0);
  } else if (!out_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  } else {
    posix_spawn_file_actions_adddup2(&actions, output.get(), STDOUT_FILENO);
  }
  if (options.err_on_terminal) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, terminal->device().c_str(), O_RDWR,
                                     0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, error.get(), STDERR_FILENO);
  }

  std::vector<std::string> argument_strings{program.string()};
  argument_strings.insert(argument_strings.end(), arguments.begin(), arguments.end());
  const std::vector<char*> argv = exec_array(argument_strings);
  std::vector<std::string> environment_strings;
  if (options.environment) environment_strings = *options.environment;
  const std::vector<char*> envp = exec_array(environment_strings);

  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(),
                                    options.environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return std::unexpected(
        describe_errno(fmt::format("posix_spawn {}", program.string()), spawned));

  std::string terminal_output;
  ProgramRun run;
  // Without a terminal to read, a time limit or a signal to send, a plain wait will do.
  const bool polling = terminal || options.time_limit || options.signal != 0;
  const auto started = std::chrono::steady_clock::now();
  int status = 0;
  while (true) {
    if (terminal) {
      // A terminal holds little; keep reading it so that the child never blocks.
      terminal->wait_for_output(POLL_MILLISECONDS);
      terminal->drain_into(terminal_output);
    } else if (polling) {
      ::poll(nullptr, 0, POLL_MILLISECONDS);
    }
    const pid_t waited = ::waitpid(child, &status, polling ? WNOHANG : 0);
    if (waited == child) break;
    if (waited < 0 && errno != EINTR) return std::unexpected(describe_errno("waitpid", errno));
    if (options.signal != 0 && !run.signalled && (!options.when || options.when())) {
      ::kill(child, options.signal);
      run.signalled = true;
    }
    if (!run.timed_out && options.time_limit &&
        std::chrono::steady_clock::now() - started > *options.time_limit) {
      ::kill(child, SIGKILL);
      run.timed_out = true;
    }
  }
  if (terminal) terminal->drain_into(terminal_output);

  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : SIGNAL_STATUS_BASE + WTERMSIG(status);
  auto output_text = read_all(output.get());
  if (!output_text) return std::unexpected(std::move(output_text).error());
  auto error_text = read_all(error.get());
  if (!error_text) return std::unexpected(std::move(error_text).error());
  run.standard_output = options.out_on_terminal ? terminal_output : std::move(*output_text);
  run.standard_error = options.err_on_terminal ? terminal_output : std::move(*error_text);
  return run;
}

}  // namespace brackenmoor_dat::testing
