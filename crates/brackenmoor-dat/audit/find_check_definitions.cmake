# Writes OUTPUT, a C++ header that says where each check in SOURCES is defined,
# so that the program's registry takes its source positions from the sources
# themselves and they cannot drift. A check is defined at the start of a line as
#   check_runner::CheckResult NAME() {
# and its position is that line and the column of NAME, both counted from 1.
#
#   cmake -DROOT=<repository root> -DOUTPUT=<header> -DSOURCES=<a.cpp;b.cpp> -P find_check_definitions.cmake
#
# SOURCES are relative to ROOT, as the header gives them.

set(prefix "check_runner::CheckResult ")
string(LENGTH "${prefix}" prefix_length)
math(EXPR column "${prefix_length} + 1")

set(positions "")
foreach(source IN LISTS SOURCES)
  file(READ "${ROOT}/${source}" text)
  # A leading line break lets a definition on the first line match like any other.
  string(PREPEND text "\n")
  string(REGEX MATCHALL "\n${prefix}[A-Za-z_0-9]+\\(\\) {" definitions "${text}")
  foreach(definition IN LISTS definitions)
    string(REGEX REPLACE "\n${prefix}([A-Za-z_0-9]+).*" "\\1" name "${definition}")
    string(FIND "${text}" "${definition}" offset)
    string(SUBSTRING "${text}" 0 ${offset} before)
    string(REGEX REPLACE "[^\n]+" "" line_breaks "${before}")
    string(LENGTH "${line_breaks}" line_breaks_before)
    math(EXPR line "${line_breaks_before} + 1")
    string(APPEND positions
      "inline constexpr Position ${name}{\"${source}\", ${line}, ${column}};\n")
  endforeach()
endforeach()

file(WRITE "${OUTPUT}" "\
// Where each check of the audit program is defined. Generated from the sources
// by find_check_definitions.cmake when they change; do not edit.
#pragma once

#include <cstddef>
#include <string_view>

namespace check_definitions {

// Where a check's name stands: its file, relative to the repository root, and
// the line and column there, counted from 1.
struct Position {
  std::string_view source_file;
  std::size_t line;
  std::size_t column;
};

${positions}
}  // namespace check_definitions
")
