/*
 * Writes two ready-made texts to the paths on the command line and turns the outcome into an exit
 * status.
 */
#include <program_documents/document_writer.hpp>

#include <cstdio>
#include <fstream>

#include <fmt/format.h>

namespace program_documents {

namespace {

bool write_text(std::string_view generator, const char* path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  // Closing flushes what is still buffered, so the test below also sees a late failure; a failed
  // open shows there too.
  file.close();
  if (file) return true;
  fmt::print(stderr, "{}: cannot write {}\n", generator, path);
  return false;
}

}  // namespace

int write_documents(std::string_view generator, int argc, char** argv,
                    const std::string& manual_page, const std::string& completion_script) {
  if (argc != 3) {
    fmt::print(stderr, "usage: {} MANUAL_PAGE COMPLETION_SCRIPT\n", generator);
    return 2;
  }
  // A failure on the manual page leaves the script unwritten, so only one line is printed.
  const bool written = write_text(generator, argv[1], manual_page) &&
                       write_text(generator, argv[2], completion_script);
  return written ? 0 : 1;
}

}  // namespace program_documents
