// write_audit_documents MANUAL_PAGE COMPLETION_SCRIPT: writes the manual page
// and the bash completion script of shield_stance_backhand_audit, made from
// the check runner's option table, when the program is built.
#include <program_documents/document_writer.hpp>

#include "audit_completion.hpp"
#include "audit_manual.hpp"

int main(int argc, char** argv) {
  return program_documents::write_documents("write_audit_documents", argc, argv,
                                            audit_manual_page(BRACKENMOOR_DAT_FALLBACK_PORTAL_DAT),
                                            audit_completion_script());
}
