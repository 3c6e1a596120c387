// ManualPage: text keeps its characters through roff (backslashes, hyphens,
// leading periods and quotes), and a page of every element renders without a
// warning, reading as written.
#include <program_documents/manual_page.hpp>

#include <fstream>

#include <gtest/gtest.h>

#include <brackenmoor_dat/testing/program_documents.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

namespace program_documents {
namespace {

// The expected strings are C++ literals, so "\\-" stands for the two characters \-.
TEST(RoffTextTest, EscapesBackslashesAndHyphensAndKeepsEverythingElse) {
  EXPECT_EQ(roff_text("--ids-from FILE"), "\\-\\-ids\\-from FILE");
  EXPECT_EQ(roff_text("a\\b"), "a\\eb");
  EXPECT_EQ(roff_text("two\nlines"), "two lines");
  // Quotes pass unchanged: doubling them belongs to request arguments, and guarding a leading one
  // to text_line.
  EXPECT_EQ(roff_text("'0x0600*' \"quoted\" 0x3000000?"), "'0x0600*' \"quoted\" 0x3000000?");
  EXPECT_EQ(bold("-t"), "\\fB\\-t\\fR");
  EXPECT_EQ(italic("FILE"), "\\fIFILE\\fR");
}

// Renders one page holding the awkward cases and looks for the plain text a reader would see,
// rather than comparing roff source.
TEST(ManualPageTest, RendersEveryElementWithoutAWarningAsWritten) {
  ManualPage page("tool-name", "1", "tool-name 1.2.3", "User Commands", "does a thing");
  page.section("SYNOPSIS");
  page.line(bold("tool-name") + " " + italic("ARCHIVE") + " [" + bold("--json") + "]");
  page.line(bold("tool-name") + " " + bold("--help"));
  page.section("DESCRIPTION");
  // Both paragraphs begin with a character that would make roff take the line as a request.
  page.paragraph(roff_text(".bin files are named 0x30000000.bin; a \\ stays"));
  page.paragraph(roff_text("'quoted' at the start, \"double\" inside"));
  // The double quotes here go through the doubling in quoted_argument.
  page.subsection(roff_text("tool-name ls \"ARCHIVE\""));
  page.tagged_paragraph(bold("-t") + ", " + bold("--type") + " " + italic("NN"),
                        roff_text("keep type NN"));
  page.indent();
  page.tagged_paragraph(bold("ID"), roff_text("the id"));
  page.outdent();

  brackenmoor_dat::testing::TemporaryDirectory directory;
  const auto path = directory / "tool-name.1";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is rendered.
  std::ofstream(path) << page.text();
  const auto rendered = brackenmoor_dat::testing::render_manual_page(path);
  // Stops here on failure, because the lines below dereference rendered.
  ASSERT_TRUE(rendered) << rendered.error();
  EXPECT_EQ(rendered->warnings, "") << page.text();
  // Among these are the title in capitals from the .TH line and hyphens back as plain ASCII ones,
  // so -t is found as typed.
  for (const char* shown :
       {"TOOL-NAME(1)", "tool-name - does a thing", "tool-name ARCHIVE [--json]",
        ".bin files are named 0x30000000.bin; a \\ stays",
        "'quoted' at the start, \"double\" inside", "tool-name ls \"ARCHIVE\"", "-t, --type NN",
        "keep type NN", "tool-name 1.2.3"}) {
    EXPECT_NE(rendered->text.find(shown), std::string::npos) << shown << "\n" << rendered->text;
  }
}

}  // namespace
}  // namespace program_documents
