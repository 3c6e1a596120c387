#include "completion_script.hpp"

#include <span>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <program_documents/completion_script.hpp>

#include "command_table.hpp"
#include "help_text.hpp"

namespace brackenmoor_dat::explorer {

namespace {

using program_documents::offer_words;

// The name of the script's function.
constexpr std::string_view FUNCTION = "_brackenmoor_dat";

// The statement that completes a word of `kind`.
std::string offer(ValueKind kind) {
  switch (kind) {
    case ValueKind::File: return program_documents::offer_file_names();
    case ValueKind::Directory: return program_documents::offer_directory_names();
    case ValueKind::Text: return program_documents::offer_nothing();
  }
  return program_documents::offer_nothing();
}

// Every way of writing the options of `command`, -h and --help included.
std::vector<std::string> option_words(const Command& command) {
  std::vector<std::string> words;
  for (const OptionDefinition* option : command.options) {
    for (const char letter : option->short_names) words.push_back(fmt::format("-{}", letter));
    words.push_back(fmt::format("--{}", option->long_name));
  }
  words.insert(words.end(), {"-h", "--help"});
  return words;
}

// The case patterns that match `option` written on its own: "-t|--type".
std::string option_patterns(const OptionDefinition& option) {
  std::vector<std::string> patterns;
  for (const char letter : option.short_names) patterns.push_back(fmt::format("-{}", letter));
  patterns.push_back(fmt::format("--{}", option.long_name));
  return fmt::format("{}", fmt::join(patterns, "|"));
}

// The branch of the script for `command`: the value of the option before the
// word, else an option, else the operand at the word's place.
std::string command_branch(const Command& command) {
  std::string branch = fmt::format("    {})\n", command.name);
  std::vector<std::string> valued;
  std::string values;
  for (const OptionDefinition* option : command.options) {
    if (!option->takes_value()) continue;
    valued.push_back(option_patterns(*option));
    const std::vector<std::string> choices(option->choices.begin(), option->choices.end());
    values += fmt::format("        {}) {}; return ;;\n", valued.back(),
                          choices.empty() ? offer(option->value_kind) : offer_words(choices));
  }
  if (!values.empty()) branch += fmt::format("      case $previous in\n{}      esac\n", values);
  branch += fmt::format("      if [[ $current == -* ]]; then {}; return; fi\n",
                        offer_words(option_words(command)));
  // Which operand the word is: the words after the command that are neither
  // options nor their values, counted.
  branch += "      local operand=0 skip=0\n";
  branch += "      for ((index = command_index + 1; index < COMP_CWORD; index++)); do\n";
  branch += "        word=${COMP_WORDS[index]}\n";
  branch += "        if ((skip)); then ((skip--)); continue; fi\n";
  branch += "        [[ $word == = ]] && continue\n";
  if (!valued.empty()) {
    branch += fmt::format(
        "        case $word in {}) skip=1; [[ ${{COMP_WORDS[index+1]}} == = ]] && skip=2; "
        "continue ;; esac\n",
        fmt::join(valued, "|"));
  }
  branch += "        [[ $word != -* ]] && ((operand++))\n";
  branch += "      done\n";
  branch += "      case $operand in\n";
  for (std::size_t index = 0; index < command.operands.size(); ++index) {
    branch += fmt::format("        {}) {} ;;\n", index, offer(command.operands[index].value_kind));
  }
  const ValueKind further =
      command.further_operands.name.empty() ? ValueKind::Text : command.further_operands.value_kind;
  branch += fmt::format("        *) {} ;;\n", offer(further));
  branch += "      esac\n";
  branch += "      ;;\n";
  return branch;
}

}  // namespace

std::string explorer_completion_script() {
  std::vector<std::string> commands;
  for (const Command* command : command_table()) commands.emplace_back(command->name);
  std::vector<std::string> first_words = commands;
  first_words.insert(first_words.end(), {"help", "--help", "-h", "--version"});

  std::string script = program_documents::completion_function_start(PROGRAM_NAME, FUNCTION);
  // The command is the first word that is no option: the program's own take no values.
  script += fmt::format(
      "  local command= command_index=0\n"
      "  for ((index = 1; index < COMP_CWORD; index++)); do\n"
      "    if [[ ${{COMP_WORDS[index]}} != -* ]]; then\n"
      "      command=${{COMP_WORDS[index]}} command_index=$index\n"
      "      break\n"
      "    fi\n"
      "  done\n"
      "  case $command in\n"
      "    '') {} ;;\n"
      "    help) ((COMP_CWORD == command_index + 1)) && {} ;;\n",
      offer_words(first_words), offer_words(commands));
  for (const Command* command : command_table()) script += command_branch(*command);
  script += "  esac\n";
  script += program_documents::completion_function_end(PROGRAM_NAME, FUNCTION);
  return script;
}

}  // namespace brackenmoor_dat::explorer
