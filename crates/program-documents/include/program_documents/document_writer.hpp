// The entry of a program's document generator, run at build time as
// GENERATOR MANUAL_PAGE COMPLETION_SCRIPT: it writes the two texts it is
// given to those paths.
#pragma once

#include <string>
#include <string_view>

namespace program_documents {

// Writes `manual_page` and `completion_script` to the paths argv[1] and
// argv[2]. Returns the exit status: 0; 1 when a file cannot be written, 2 for
// other arguments, each with one line on standard error naming `generator`.
int write_documents(std::string_view generator, int argc, char** argv,
                    const std::string& manual_page, const std::string& completion_script);

}  // namespace program_documents
