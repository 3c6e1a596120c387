/*
 * Holds the bodies of the checks on the vocabulary. The order check hands the whole table to
 * stop_unless_strictly_sorted, which ends the check through check_runner::stop at the first pair
 * out of order. The lookup and classification checks walk a small constexpr list of ids and
 * compare each answer with check_runner::expect_eq. A body that reaches its end returns an empty
 * CheckResult, which counts as a pass.
 */
#include "common/motion_command_names_checks.hpp"

#include <check_runner/expect.hpp>

namespace common::motion_command_names {

void stop_unless_strictly_sorted(std::span<const MotionCommandName> rows) {
  if (const std::optional<std::size_t> index = first_unsorted_pair(rows)) {
    // first_unsorted_pair gives the index of the pair's first row and only when a row follows it,
    // so index + 1 is in range here.
    const MotionCommandName& row = rows[*index];
    const MotionCommandName& next = rows[*index + 1];
    check_runner::stop("table not strictly sorted: 0x{:08X} ({}) >= 0x{:08X} ({})", row.id,
                       row.name, next.id, next.name);
  }
}

namespace tests {

check_runner::CheckResult table_is_strictly_sorted_for_binary_search() {
  stop_unless_strictly_sorted(MOTION_COMMAND_NAMES);
  return {};
}

check_runner::CheckResult lookup_known_commands() {
  struct Step {
    std::uint32_t id;
    std::optional<std::string_view> expected;
  };
  // The last step has no row, so it pins that an unknown id gives nothing rather than the nearest
  // name.
  constexpr Step steps[] = {
      {0x8000003D, "NonCombat"},   {0x4000000C, "Off"},        {0x45000005, "WalkForward"},
      {0x44000007, "RunForward"},  {0x6500000D, "TurnRight"},  {0x2500003B, "Jump"},
      {0x10000186, "AttackHigh4"}, {0xDEADBEEF, std::nullopt},
  };
  for (const Step& step : steps) {
    check_runner::expect_eq(motion_command_name(step.id), step.expected);
  }
  return {};
}

check_runner::CheckResult classify_known_commands() {
  struct Step {
    std::uint32_t id;
    MotionCommandClass expected;
  };
  // The attack entries pin both ways to a height class: plain "Attack" names and compound ones
  // such as DoubleSlashLow. OffhandKick has an attack word but no height word and stays Action.
  constexpr Step steps[] = {
      {0x8000003D, MotionCommandClass::Stance},        // NonCombat
      {0x45000005, MotionCommandClass::Locomotion},    // WalkForward
      {0x6500000D, MotionCommandClass::Turn},          // TurnRight
      {0x2500003B, MotionCommandClass::Jump},          // Jump
      {0x4000001E, MotionCommandClass::Aim},           // AimLevel
      {0x4000002B, MotionCommandClass::MagicGesture},  // MagicBlast
      {0x10000186, MotionCommandClass::AttackHigh},    // AttackHigh4
      {0x10000187, MotionCommandClass::AttackMedium},  // AttackMed4
      {0x10000188, MotionCommandClass::AttackLow},     // AttackLow4
      {0x1000011F, MotionCommandClass::AttackLow},     // DoubleSlashLow
      {0x10000121, MotionCommandClass::AttackHigh},    // DoubleSlashHigh
      {0x10000185, MotionCommandClass::Action},        // OffhandKick
  };
  for (const Step& step : steps) {
    check_runner::expect_eq(motion_command_class(step.id), step.expected);
  }
  return {};
}

}  // namespace tests

}  // namespace common::motion_command_names
