// ManualPage: a manual page in the roff man macros, built section by section
// from text, so that a program can make its page from the same tables its
// help comes from. Text goes in as markup: plain text passed through
// roff_text, set in bold or italics with bold() and italic(), or joined from
// those. Every text line is guarded so that none reads as a request.
#pragma once

#include <string>
#include <string_view>

namespace program_documents {

// `text` as roff markup that shows it as written: backslashes escaped,
// hyphens as \- so that options and ids keep their ASCII hyphen-minus, and
// line breaks as spaces, so that it stays on its line.
std::string roff_text(std::string_view text);

// `text` (plain) in bold, and in italics.
std::string bold(std::string_view text);
std::string italic(std::string_view text);

class ManualPage {
 public:
  // A page `name`(`section`) of the manual titled `manual` ("User Commands"),
  // from `source` ("brackenmoor-dat 2.0.0"); no date, so that it is the same
  // whenever it is made; words are not hyphenated, lines not justified.
  // Starts with the NAME section: "name \- summary".
  ManualPage(std::string_view name, std::string_view section, std::string_view source,
             std::string_view manual, std::string_view summary);

  // A section (.SH), its title in capitals by custom ("OPTIONS").
  void section(std::string_view title);
  // A subsection (.SS), its title markup.
  void subsection(std::string_view title_markup);
  // A paragraph (.PP) of markup, filled.
  void paragraph(std::string_view markup);
  // A tagged paragraph (.TP): `tag_markup` on its own line, then `markup`
  // indented below it (or beside it, when the tag is short).
  void tagged_paragraph(std::string_view tag_markup, std::string_view markup);
  // A line of markup in the current paragraph, ended by a break (.br), as
  // lines of a synopsis are.
  void line(std::string_view markup);
  // Indents what follows by one step (.RS), and ends it (.RE).
  void indent();
  void outdent();

  // The page's source text.
  const std::string& text() const noexcept { return text_; }

 private:
  // Appends `markup` as one text line, guarded by \& when it begins with a
  // character that would make it a request.
  void text_line(std::string_view markup);
  void request(std::string_view request);

  std::string text_;
};

}  // namespace program_documents
