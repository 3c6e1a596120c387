/*
 * Checks which descriptors select_checks picks from a small fixed registry, and which of those it
 * marks to run. Each row of a table pairs the options, built by small helpers, with the expected
 * names, and one parameterized test compares them in registry order. The expected filtered-out
 * count is not in the table but derived from the registry size. Two further tests cover the empty
 * registry and the name order that registries are held to at compile time.
 */
#include "selection.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace check_runner {
namespace {

// Only fills the body field; selecting never calls it.
CheckResult passes() { return {}; }

// Selection reads only full_name and ignored, so the other fields hold fixed fillers.
constexpr CheckDescriptor make_check(std::string_view full_name, bool ignored = false) {
  return {full_name, "checks.cpp", 1, 4, 1, 10, ignored, StopExpectation::No, "", passes};
}

// The shape of the audit program's registry, plus one ignored check.
constexpr CheckDescriptor REGISTRY[] = {
    make_check("common::motion_command_names::tests::classify_known_commands"),
    make_check("common::motion_command_names::tests::lookup_known_commands"),
    make_check("common::motion_command_names::tests::slow_exhaustive_walk", true),
    make_check("common::motion_command_names::tests::table_is_strictly_sorted_for_binary_search"),
    make_check("shield_stance_has_three_backhand_rows"),
};
// The cases list expected names in this order, so a name added to the registry must go in its
// byte-order place.
static_assert(names_strictly_ascending(REGISTRY));

constexpr std::string_view CLASSIFY =
    "common::motion_command_names::tests::classify_known_commands";
constexpr std::string_view LOOKUP = "common::motion_command_names::tests::lookup_known_commands";
constexpr std::string_view SLOW = "common::motion_command_names::tests::slow_exhaustive_walk";
constexpr std::string_view SORTED =
    "common::motion_command_names::tests::table_is_strictly_sorted_for_binary_search";
constexpr std::string_view AUDIT = "shield_stance_has_three_backhand_rows";

// One row of the table. The names are views, here of the constants above, whose literals outlive
// every test; runs is a subset of selected.
struct SelectionCase {
  std::string_view description;
  RunOptions options;
  std::vector<std::string_view> selected;  // in registry order
  std::vector<std::string_view> runs;  // the selected checks that run rather than report "ignored"
};

RunOptions with_filters(std::vector<std::string> filters) {
  RunOptions options;
  options.filters = std::move(filters);
  return options;
}

RunOptions exact(std::vector<std::string> filters, std::vector<std::string> skips = {}) {
  RunOptions options = with_filters(std::move(filters));
  options.skips = std::move(skips);
  options.exact = true;
  return options;
}

RunOptions skipping(std::vector<std::string> skips, std::vector<std::string> filters = {}) {
  RunOptions options = with_filters(std::move(filters));
  options.skips = std::move(skips);
  return options;
}

// The other helpers leave the default mode, under which the rows expect SLOW to be selected but
// not run.
RunOptions ignored_mode(IgnoredChecks mode, std::vector<std::string> filters = {}) {
  RunOptions options = with_filters(std::move(filters));
  options.ignored = mode;
  return options;
}

class SelectionCases : public testing::TestWithParam<SelectionCase> {};

// Compares the selected and the running names apart, so that an ignored check wrongly marked to
// run fails even when the right names were picked.
TEST_P(SelectionCases, SelectAndCountFilteredOut) {
  const SelectionCase& expected = GetParam();
  const Selection selection = select_checks(REGISTRY, expected.options);
  std::vector<std::string_view> selected;
  std::vector<std::string_view> runs;
  for (const SelectedCheck& check : selection.checks) {
    selected.push_back(check.check->full_name);
    if (check.runs) {
      runs.push_back(check.check->full_name);
    }
  }
  EXPECT_EQ(selected, expected.selected) << expected.description;
  EXPECT_EQ(runs, expected.runs) << expected.description;
  // With five checks, the "common prefix" row selects four and so expects 1 filtered out; SLOW
  // counts as selected although it does not run.
  EXPECT_EQ(selection.filtered_out, std::size(REGISTRY) - expected.selected.size())
      << expected.description;
}

// The rows are named by index because a test name may hold only letters, digits and underscores,
// while the descriptions have spaces and commas; the description appears in the failure message
// instead. In the "only ignored, filtered" row no check meets both conditions: LOOKUP matches but
// is not ignored, SLOW is ignored but does not match.
INSTANTIATE_TEST_SUITE_P(
    Selection, SelectionCases,
    testing::Values(
        SelectionCase{"no filter",
                      {},
                      {CLASSIFY, LOOKUP, SLOW, SORTED, AUDIT},
                      {CLASSIFY, LOOKUP, SORTED, AUDIT}},
        SelectionCase{"substring", with_filters({"lookup"}), {LOOKUP}, {LOOKUP}},
        SelectionCase{"common prefix",
                      with_filters({"common"}),
                      {CLASSIFY, LOOKUP, SLOW, SORTED},
                      {CLASSIFY, LOOKUP, SORTED}},
        SelectionCase{"lower case matches", with_filters({"backhand"}), {AUDIT}, {AUDIT}},
        SelectionCase{"matching is case-sensitive", with_filters({"Backhand"}), {}, {}},
        SelectionCase{"no match", with_filters({"no_such_check"}), {}, {}},
        SelectionCase{"any filter selects",
                      with_filters({"sorted", "shield", "nothing"}),
                      {SORTED, AUDIT},
                      {SORTED, AUDIT}},
        SelectionCase{"exact needs the whole name", exact({"lookup_known_commands"}), {}, {}},
        SelectionCase{"exact full name", exact({std::string(LOOKUP)}), {LOOKUP}, {LOOKUP}},
        SelectionCase{
            "skip by substring", skipping({"known"}), {SLOW, SORTED, AUDIT}, {SORTED, AUDIT}},
        SelectionCase{"skips repeat", skipping({"known", "shield"}), {SLOW, SORTED}, {SORTED}},
        SelectionCase{"skip beats filter",
                      skipping({"lookup"}, {"common"}),
                      {CLASSIFY, SLOW, SORTED},
                      {CLASSIFY, SORTED}},
        SelectionCase{"exact skip needs the whole name",
                      exact({}, {"shield"}),
                      {CLASSIFY, LOOKUP, SLOW, SORTED, AUDIT},
                      {CLASSIFY, LOOKUP, SORTED, AUDIT}},
        SelectionCase{"exact skip",
                      exact({}, {std::string(AUDIT)}),
                      {CLASSIFY, LOOKUP, SLOW, SORTED},
                      {CLASSIFY, LOOKUP, SORTED}},
        SelectionCase{"only ignored", ignored_mode(IgnoredChecks::Only), {SLOW}, {SLOW}},
        SelectionCase{
            "only ignored, filtered", ignored_mode(IgnoredChecks::Only, {"lookup"}), {}, {}},
        SelectionCase{"include ignored",
                      ignored_mode(IgnoredChecks::Include),
                      {CLASSIFY, LOOKUP, SLOW, SORTED, AUDIT},
                      {CLASSIFY, LOOKUP, SLOW, SORTED, AUDIT}}),
    [](const testing::TestParamInfo<SelectionCase>& info) { return std::to_string(info.index); });

// The count here is 0 - 0, so the unsigned subtraction does not wrap, even with a filter that
// matches nothing.
TEST(Selection, EmptyRegistrySelectsNothing) {
  const Selection selection = select_checks({}, with_filters({"anything"}));
  EXPECT_TRUE(selection.checks.empty());
  EXPECT_EQ(selection.filtered_out, 0U);
}

TEST(Selection, RegistryOrderIsCheckedAtCompileTime) {
  constexpr CheckDescriptor duplicate[] = {make_check("a"), make_check("a")};
  constexpr CheckDescriptor descending[] = {make_check("b"), make_check("a")};
  // Byte order: upper case before lower case, a prefix before its extensions, bytes
  // above 0x7F after ASCII.
  constexpr CheckDescriptor ascending[] = {make_check("B"), make_check("a"), make_check("a::b"),
                                           make_check("ab"), make_check("\xC3\xA9")};
  static_assert(!names_strictly_ascending(duplicate));
  static_assert(!names_strictly_ascending(descending));
  // The ':' of "a::b" is 0x3A and sorts before the 'b' (0x62) of "ab". 0xC3 comes last only
  // because bytes compare as unsigned; as a signed char it would be negative and come first.
  static_assert(names_strictly_ascending(ascending));
  // With no neighbours to compare, an empty registry counts as ascending.
  static_assert(names_strictly_ascending(std::span<const CheckDescriptor>{}));
}

}  // namespace
}  // namespace check_runner
