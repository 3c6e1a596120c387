// The pieces of a bash completion script that a program makes from its
// option tables: the function's start, which finds the word being completed
// ($current) and the word before it ($previous), whether an option's value is
// written after a space or an '=', and the statements that offer words, file
// names or directory names for it.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace program_documents {

// A comment naming the script, then the start of the bash function
// `function`: it sets the locals current and previous (the word before, or the
// option before an '='), and declares word and index for the caller's use.
// The caller appends its body and completion_function_end.
std::string completion_function_start(std::string_view program, std::string_view function);

// Closes the function `function` and registers it for `program`.
std::string completion_function_end(std::string_view program, std::string_view function);

// The statement that offers those of `words` that begin with $current.
std::string offer_words(std::span<const std::string> words);

// The statements that offer the names of files (and directories to go
// through), or of directories alone, that begin with $current.
std::string offer_file_names();
std::string offer_directory_names();

// The statement that offers nothing (a value with no fixed set).
std::string offer_nothing();

}  // namespace program_documents
