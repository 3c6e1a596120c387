/*
 * Starts a program with posix_spawnp, waits for it and returns the wall time between, turning a
 * failed start, death by a signal or an unexpected exit status into an exception.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

extern char** environ;

namespace brackenmoor_dat::bench {

double run_process(const std::vector<std::string>& arguments, const std::string& output,
                   int expected_status) {
  std::vector<char*> argv;
  // posix_spawnp takes non-const pointers; these point into `arguments`, which must hold at least
  // the program's name and outlive the call.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + arguments[0]);
  int status = 0;
  // A signal handled in this process can interrupt the wait with EINTR; without the retry,
  // `status` would be read before the child has ended.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != expected_status) {
    throw std::runtime_error(arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : "") +
                             " failed");
  }
  return elapsed.count();
}

}  // namespace brackenmoor_dat::bench
