// Arguments: a command line as parsed for one command, which its run
// function reads: the operands and the options given, with their values.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "command.hpp"

namespace brackenmoor_dat::explorer {

// Holds views of the command line's texts, which must outlive it. Options are
// known by their definitions (compared by address), so a command asks for
// exactly the options its table row lists.
class Arguments {
 public:
  Arguments() = default;

  // The operands the command requires, in order.
  std::span<const std::string_view> operands() const noexcept { return operands_; }

  // The further operands (the command's repeated one), in order.
  std::span<const std::string_view> further_operands() const noexcept { return further_; }

  // Whether `option` was given.
  bool has(const OptionDefinition& option) const noexcept;

  // The value of `option`, if given (the last, for an accumulating option).
  std::optional<OptionValue> value(const OptionDefinition& option) const;

  // Every value of `option`, in the order given.
  std::vector<OptionValue> values(const OptionDefinition& option) const;

  // For the parser: records an operand, a further operand, an option.
  void add_operand(std::string_view text) { operands_.push_back(text); }
  void add_further_operand(std::string_view text) { further_.push_back(text); }
  void add_option(const OptionDefinition& option, OptionValue value) {
    options_.emplace_back(&option, value);
  }

 private:
  std::vector<std::string_view> operands_;
  std::vector<std::string_view> further_;
  std::vector<std::pair<const OptionDefinition*, OptionValue>> options_;
};

}  // namespace brackenmoor_dat::explorer
