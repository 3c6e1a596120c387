/*
 * Runs a program to its end and hands back its exit status and everything it wrote. Two in-memory
 * files stand in for the child's standard output and standard error; the spawn file actions attach
 * them, and the parent reads them only after waitpid has reported the child's end. Failures of the
 * system calls checked here come back as text naming the call, while a child that ends badly still
 * counts as a successful run.
 */
#include "program_run.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

namespace audit_testing {
namespace {

// The exit status a shell reports for a process ended by a signal: 128 + signal.
constexpr int SIGNAL_STATUS_BASE = 128;

// An owned file descriptor, closed on destruction.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) noexcept : descriptor_(descriptor) {}
  // A copy would close the same number twice, and by then it could belong to another file.
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  int get() const noexcept { return descriptor_; }

 private:
  int descriptor_;
};

// Takes the error as a parameter because posix_spawn returns its error number instead of setting
// errno.
std::string describe_errno(std::string_view what, int error) {
  return fmt::format("{}: {}", what, std::strerror(error));
}

// Everything in the in-memory file `descriptor`, from its start.
std::expected<std::string, std::string> read_all(int descriptor) {
  // The child's duplicated descriptor shares this file offset, which its writes leave at the end;
  // without the rewind the first read would return nothing.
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
  // The pointers lead into the caller's strings, which must outlive the array and stay unmodified.
  std::vector<char*> array;
  for (std::string& text : strings) array.push_back(text.data());
  array.push_back(nullptr);
  return array;
}

}  // namespace

std::expected<ProgramRun, std::string> run_program(const std::filesystem::path& program,
                                                   std::span<const std::string> arguments,
                                                   std::span<const std::string> environment) {
  // The child writes into in-memory files, read back once it has ended, so a
  // large output can never fill a pipe and stall it.
  const FileDescriptor output(::memfd_create("standard-output", MFD_CLOEXEC));
  const FileDescriptor error(::memfd_create("standard-error", MFD_CLOEXEC));
  if (output.get() < 0 || error.get() < 0) return std::unexpected(describe_errno("memfd_create", errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The duplicates made by dup2 lack the close-on-exec flag, so they survive into the program
  // while the original descriptors close.
  posix_spawn_file_actions_adddup2(&actions, output.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, error.get(), STDERR_FILENO);

  // Copied because exec takes pointers to mutable characters and the spans are const; the
  // program's path becomes argv[0].
  std::vector<std::string> argument_strings{program.string()};
  argument_strings.insert(argument_strings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment_strings(environment.begin(), environment.end());
  const std::vector<char*> argv = exec_array(argument_strings);
  const std::vector<char*> envp = exec_array(environment_strings);

  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::unexpected(describe_errno(fmt::format("posix_spawn {}", program.string()), spawned));

  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(describe_errno("waitpid", errno));
  }
  ProgramRun run;
  // Without WUNTRACED, waitpid reports only ended children, so one that did not exit was killed by
  // a signal: exit 3 gives 3, SIGKILL (9) gives 137.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : SIGNAL_STATUS_BASE + WTERMSIG(status);
  auto output_text = read_all(output.get());
  if (!output_text) return std::unexpected(std::move(output_text).error());
  auto error_text = read_all(error.get());
  if (!error_text) return std::unexpected(std::move(error_text).error());
  run.standard_output = std::move(*output_text);
  run.standard_error = std::move(*error_text);
  return run;
}

}  // namespace audit_testing
