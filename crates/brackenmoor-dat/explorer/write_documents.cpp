// write_explorer_documents MANUAL_PAGE COMPLETION_SCRIPT: writes the manual
// page and the bash completion script of brackenmoor-dat, made from its
// command table, when the program is built.
#include <program_documents/document_writer.hpp>

#include "completion_script.hpp"
#include "explorer_manual.hpp"

int main(int argc, char** argv) {
  using namespace brackenmoor_dat::explorer;
  return program_documents::write_documents("write_explorer_documents", argc, argv,
                                            explorer_manual_page(), explorer_completion_script());
}
