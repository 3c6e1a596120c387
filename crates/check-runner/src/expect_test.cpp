/*
 * Checks how stop and expect_eq raise a Stop: its message, the position it records and when its
 * message arguments are formatted. The tests run their code through stop_of, which turns a raised
 * Stop into a value to inspect and a normal return into an empty optional. Unequal pairs share one
 * parameterised test that compares the whole message. The position tests compute expected lines
 * from __LINE__, so their offsets depend on how the calls are laid out.
 */
#include <check_runner/expect.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace check_runner {
namespace {

// Runs `body` and returns the stop it raised, or nothing when it returned.
std::optional<Stop> stop_of(const std::function<void()>& body) {
  try {
    // Exceptions of other types pass through, so they fail the test instead of looking like a
    // normal return.
    body();
  } catch (const Stop& stop) {
    // Returns a copy, because the caught object does not outlive the handler.
    return stop;
  }
  return std::nullopt;
}

// The path every source position in this file is reported with.
constexpr std::string_view THIS_FILE = "crates/check-runner/src/expect_test.cpp";

TEST(Stop, FormatsItsMessageAndRecordsTheCaller) {
  const std::uint32_t id = 0x30000000;
  // The offset is 2 because the declaration below wraps and the call sits on its second line.
  // Joining or splitting these lines means changing the offset.
  const unsigned line = __LINE__ + 2;  // the line of the stop call below
  // The call needs its namespace: the variable being declared is already in scope in its own
  // initialiser and hides the function of the same name.
  const auto stop =
      stop_of([&] { check_runner::stop("read CombatManeuverTable 0x{:08X}: {}", id, "short"); });
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->message(), "read CombatManeuverTable 0x30000000: short");
  EXPECT_EQ(std::string_view(stop->location().file_name()), THIS_FILE);
  EXPECT_EQ(stop->location().line(), line);
}

TEST(Stop, IsNotSwallowedByACatchOfStandardExceptions) {
  const auto stop = stop_of([] {
    // If Stop derived from std::exception, this inner handler would take it and stop_of would
    // return nothing, failing the assertion below as well.
    try {
      check_runner::stop("plain text, no arguments");
    } catch (const std::exception&) {
      ADD_FAILURE() << "a stop must not be a std::exception";
    }
  });
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->message(), "plain text, no arguments");
}

TEST(ExpectEq, EqualValuesPass) {
  const auto stop = stop_of([] {
    expect_eq(3, 3);
    expect_eq(std::uint32_t{7}, 7);  // mixed signedness compares values
    expect_eq(std::size_t{0}, 0, "count of {}", "rows");
    expect_eq(std::string("Backhand"), "Backhand");
    expect_eq("Backhand", std::string_view("Backhand"));  // texts compare by content
    expect_eq(std::set<int>{1, 2}, std::set<int>{2, 1});
    // The two sides have different types, yet an empty optional must equal std::nullopt.
    expect_eq(std::optional<std::string_view>{}, std::nullopt);
  });
  // The streamed text is evaluated only when the expectation fails, so the empty optional is not
  // dereferenced on success.
  EXPECT_FALSE(stop.has_value()) << stop->message();
}

TEST(ExpectEq, MixedSignednessComparesValuesNotBits) {
  // With the built-in ==, -1 would convert to 4294967295 and the two would be equal, so no Stop
  // would be raised.
  const auto stop = stop_of([] { expect_eq(std::uint32_t{0xFFFFFFFF}, -1); });
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->message(), "assertion `left == right` failed\n  left: 4294967295\n right: -1");
}

// A comparison that must fail and the complete message it must give. The body is a callable
// because each case compares different types; the description only labels failed expectations.
struct InequalityCase {
  std::string_view description;
  std::function<void()> body;
  std::string_view message;
};

class ExpectEqFailures : public testing::TestWithParam<InequalityCase> {};

TEST_P(ExpectEqFailures, StopWithTheThreeLineMessage) {
  const auto stop = stop_of(GetParam().body);
  // Has to be an assertion, since the next line dereferences the optional.
  ASSERT_TRUE(stop.has_value()) << GetParam().description;
  EXPECT_EQ(stop->message(), GetParam().message) << GetParam().description;
}

// Messages are compared to the last space, including the one left after the colon by an empty
// message. Cases are named by index because the descriptions contain spaces, which GoogleTest does
// not accept in test names.
INSTANTIATE_TEST_SUITE_P(
    ExpectEq, ExpectEqFailures,
    testing::Values(
        InequalityCase{"numbers", [] { expect_eq(2, 3); },
                       "assertion `left == right` failed\n  left: 2\n right: 3"},
        InequalityCase{
            "with message",
            [] { expect_eq(std::size_t{2}, 3, "Backhand rows under {}", "Stance"); },
            "assertion `left == right` failed: Backhand rows under Stance\n  left: 2\n right: 3"},
        InequalityCase{"texts", [] { expect_eq(std::string("Slash"), "Thrust"); },
                       "assertion `left == right` failed\n  left: \"Slash\"\n right: \"Thrust\""},
        InequalityCase{
            "sets", [] { expect_eq(std::set<int>{1, 2}, std::set<int>{1, 2, 3}, "heights"); },
            "assertion `left == right` failed: heights\n  left: {1, 2}\n right: {1, 2, 3}"},
        InequalityCase{"optionals",
                       [] {
                         expect_eq(std::optional<std::string_view>{},
                                   std::optional<std::string_view>{"Ready"});
                       },
                       "assertion `left == right` failed\n  left: None\n right: Some(\"Ready\")"},
        InequalityCase{"empty message keeps the colon", [] { expect_eq(false, true, ""); },
                       "assertion `left == right` failed: \n  left: false\n right: true"}),
    [](const testing::TestParamInfo<InequalityCase>& info) { return std::to_string(info.index); });

TEST(ExpectEq, RecordsTheCallerWithAndWithoutMessage) {
  // Here each call fits on the line after its __LINE__, so the offset is 1. The second call passes
  // a format and an argument, and must still record its own line.
  const unsigned plain_line = __LINE__ + 1;
  const auto plain = stop_of([] { expect_eq(1, 2); });
  const unsigned message_line = __LINE__ + 1;
  const auto with_message = stop_of([] { expect_eq(1, 2, "row {}", 4); });
  ASSERT_TRUE(plain.has_value() && with_message.has_value());
  EXPECT_EQ(std::string_view(plain->location().file_name()), THIS_FILE);
  EXPECT_EQ(plain->location().line(), plain_line);
  EXPECT_EQ(std::string_view(with_message->location().file_name()), THIS_FILE);
  EXPECT_EQ(with_message->location().line(), message_line);
}

// Counts how often it is formatted, to show that messages are built only on failure.
struct CountedArgument {
  // A pointer, because the formatter receives the argument as const and the count has to be
  // readable in the test afterwards.
  int* formatted;
};

}  // namespace
}  // namespace check_runner

// A specialisation must be declared in a namespace that encloses its template, so check_runner is
// closed before this and reopened after it. Parsing of the format specification is inherited from
// the string_view formatter.
template <>
struct fmt::formatter<check_runner::CountedArgument> : fmt::formatter<std::string_view> {
  auto format(const check_runner::CountedArgument& argument, fmt::format_context& context) const {
    ++*argument.formatted;
    return fmt::formatter<std::string_view>::format("counted", context);
  }
};

namespace check_runner {
namespace {

TEST(ExpectEq, FormatsTheMessageOnlyWhenTheValuesDiffer) {
  int formatted = 0;
  const CountedArgument argument{&formatted};
  EXPECT_FALSE(stop_of([&] { expect_eq(1, 1, "{}", argument); }).has_value());
  EXPECT_EQ(formatted, 0);
  const auto stop = stop_of([&] { expect_eq(1, 2, "{}", argument); });
  // Exactly 1 shows that the passing call formatted nothing and that the failing call built its
  // message once.
  EXPECT_EQ(formatted, 1);
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->message(), "assertion `left == right` failed: counted\n  left: 1\n right: 2");
}

}  // namespace
}  // namespace check_runner
