/*
 * Tests where printed text ends up: in nested scopes on one thread, in separate buffers on many
 * threads, and in one stream shared by many threads. StandardOutputSwap stands in for standard
 * output, so text that escapes a scope can be seen. The threaded tests join their threads before
 * reading any result.
 */
#include <check_runner/output_capture.hpp>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace check_runner {
namespace {

// Points std::cout at a string stream for the lifetime of the object.
class StandardOutputSwap {
 public:
  // replacement_ is declared before previous_ and is therefore built first, so its buffer exists
  // when std::cout is pointed at it.
  StandardOutputSwap() : previous_(std::cout.rdbuf(replacement_.rdbuf())) {}
  // Runs before the members are destroyed, so std::cout does not keep a pointer to a dead buffer.
  ~StandardOutputSwap() { std::cout.rdbuf(previous_); }
  StandardOutputSwap(const StandardOutputSwap&) = delete;
  StandardOutputSwap& operator=(const StandardOutputSwap&) = delete;
  std::string text() const { return replacement_.str(); }

 private:
  std::ostringstream replacement_;
  std::streambuf* previous_;
};

// Goes from standard output to a stream, to a buffer and to a second buffer, then back out one
// step at a time. Writing again after each scope shows that its predecessor, and not standard
// output, was restored.
TEST(OutputCapture, ScopesNestAndRestoreTheirPredecessor) {
  const StandardOutputSwap standard_output;
  std::ostringstream redirected;
  std::string outer;
  std::string inner;
  print("to standard output {}\n", 1);
  {
    const ScopedOutput to_stream(redirected);
    write_output("to the stream\n");
    {
      const ScopedOutput collect_outer(outer);
      print("outer {}\n", "a");
      {
        const ScopedOutput collect_inner(inner);
        print("inner\n");
      }
      print("outer {}\n", "b");
    }
    write_output("to the stream again\n");
  }
  write_output("back to standard output\n");
  EXPECT_EQ(standard_output.text(), "to standard output 1\nback to standard output\n");
  EXPECT_EQ(redirected.str(), "to the stream\nto the stream again\n");
  EXPECT_EQ(outer, "outer a\nouter b\n");
  EXPECT_EQ(inner, "inner\n");
}

TEST(OutputCapture, EachThreadCollectsOnlyItsOwnOutput) {
  constexpr int thread_count = 8;
  constexpr int line_count = 500;
  // Sized before the threads start, so the strings do not move while threads hold references to
  // them; each thread touches only its own.
  std::vector<std::string> buffers(thread_count);
  std::vector<std::thread> threads;
  const StandardOutputSwap standard_output;
  for (int index = 0; index < thread_count; ++index) {
    threads.emplace_back([index, &buffers] {
      const ScopedOutput collect(buffers[static_cast<std::size_t>(index)]);
      for (int line = 0; line < line_count; ++line) {
        print("thread {} line {}\n", index, line);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int index = 0; index < thread_count; ++index) {
    std::string expected;
    for (int line = 0; line < line_count; ++line) {
      expected += fmt::format("thread {} line {}\n", index, line);
    }
    EXPECT_EQ(buffers[static_cast<std::size_t>(index)], expected) << "thread " << index;
  }
  // Had any thread missed its buffer, its lines would have shown up here.
  EXPECT_EQ(standard_output.text(), "");
}

TEST(OutputCapture, ConcurrentWritesToASharedStreamStayWhole) {
  constexpr int thread_count = 8;
  constexpr int line_count = 300;
  std::ostringstream shared;
  std::vector<std::thread> threads;
  for (int index = 0; index < thread_count; ++index) {
    threads.emplace_back([index, &shared] {
      const ScopedOutput pass_through(shared);
      for (int line = 0; line < line_count; ++line) {
        // The tail's length depends on the thread: thread 3 ends each line with 43 x's. A line
        // pieced together from two threads would therefore have the wrong length.
        print("thread {} line {} {}\n", index, line,
              std::string(static_cast<std::size_t>(40 + index), 'x'));
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::istringstream lines(shared.str());
  std::vector<int> next_line(thread_count, 0);
  std::string line;
  int total = 0;
  while (std::getline(lines, line)) {
    int index = -1;
    int number = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &index, &number), 2) << line;
    ASSERT_GE(index, 0);
    ASSERT_LT(index, thread_count);
    // Each thread's numbers must count up from 0 without gaps, whatever the order between threads.
    EXPECT_EQ(number, next_line[static_cast<std::size_t>(index)]++) << line;
    const std::string tail = std::string(" ").append(static_cast<std::size_t>(40 + index), 'x');
    EXPECT_TRUE(line.ends_with(tail)) << line;
    ++total;
  }
  // 8 threads with 300 lines each make 2400, so no line was lost or split in two.
  EXPECT_EQ(total, thread_count * line_count);
}

}  // namespace
}  // namespace check_runner
