/*
 * Builds the script as text from fixed bash fragments; doubled braces in the format strings come
 * out as single ones.
 */
#include <program_documents/completion_script.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace program_documents {

// For --type=0A bash passes --type, = and 0A: on 0A previous is first =, then the word two back,
// --type; on the = itself current is emptied so that no value is ruled out.
std::string completion_function_start(std::string_view program, std::string_view function) {
  return fmt::format(
      "# Bash completion for {0}, made from its option tables when it was built.\n"
      "\n"
      "{1}() {{\n"
      "  local current=${{COMP_WORDS[COMP_CWORD]}} previous= word index\n"
      "  ((COMP_CWORD > 0)) && previous=${{COMP_WORDS[COMP_CWORD-1]}}\n"
      "  # --name=VALUE arrives as three words, '=' being among COMP_WORDBREAKS.\n"
      "  if [[ $current == = ]]; then\n"
      "    current=\n"
      "  elif [[ $previous == = ]] && ((COMP_CWORD > 1)); then\n"
      "    previous=${{COMP_WORDS[COMP_CWORD-2]}}\n"
      "  fi\n",
      program, function);
}

std::string completion_function_end(std::string_view program, std::string_view function) {
  return fmt::format("}}\n\ncomplete -F {} {}\n", function, program);
}

std::string offer_words(std::span<const std::string> words) {
  // The list is single-quoted and split at spaces, so a word must hold neither a space nor a
  // single quote.
  return fmt::format("COMPREPLY=($(compgen -W '{}' -- \"$current\"))", fmt::join(words, " "));
}

std::string offer_file_names() {
  // A failing compopt is silenced and the names are still offered.
  return "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$current\"))";
}

std::string offer_directory_names() {
  return "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- \"$current\"))";
}

std::string offer_nothing() { return "COMPREPLY=()"; }

}  // namespace program_documents
