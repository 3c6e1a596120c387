/*
 * Builds a page as one growing string of roff source. Plain text is escaped by roff_text, alone or
 * through bold and italic, and the page's methods append it as text lines or as quoted arguments
 * of requests. Order matters: the constructor writes the title, the page-wide settings and NAME
 * first, and each later call adds to the end.
 */
#include <program_documents/manual_page.hpp>

namespace program_documents {

std::string roff_text(std::string_view text) {
  std::string markup;
  markup.reserve(text.size());
  for (const char character : text) {
    if (character == '\\') {
      markup += "\\e";
    } else if (character == '-') {
      markup += "\\-";
    } else if (character == '\n') {
      // A kept line break would start a new input line, whose first character could make it a
      // request.
      markup += ' ';
    } else {
      markup += character;
    }
  }
  return markup;
}

// Escapes the text before adding the font changes, whose backslashes must stay bare; the result
// must not go through roff_text again.
std::string bold(std::string_view text) {
  std::string markup = "\\fB";
  markup += roff_text(text);
  markup += "\\fR";
  return markup;
}

std::string italic(std::string_view text) {
  std::string markup = "\\fI";
  markup += roff_text(text);
  markup += "\\fR";
  return markup;
}

namespace {

// `text` between double quotes, as the argument of a request; its own double
// quotes doubled, as the man macros read them.
std::string quoted_argument(std::string_view markup) {
  std::string argument = "\"";
  for (const char character : markup) {
    argument += character;
    if (character == '"') argument += '"';
  }
  argument += '"';
  return argument;
}

}  // namespace

ManualPage::ManualPage(std::string_view name, std::string_view section, std::string_view source,
                       std::string_view manual, std::string_view summary) {
  std::string title;
  for (const char character : name) {
    title +=
        character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
  }
  std::string heading = ".TH ";
  heading += quoted_argument(roff_text(title));
  heading += ' ';
  // Goes in unquoted, so the section must be a single word such as 1.
  heading += section;
  heading += " \"\" ";
  heading += quoted_argument(roff_text(source));
  heading += ' ';
  heading += quoted_argument(roff_text(manual));
  request(heading);
  // Ids, options and paths are not hyphenated, and lines are not stretched to
  // a straight right margin.
  request(".nh");
  request(".ad l");
  this->section("NAME");
  std::string name_line = roff_text(name);
  name_line += " \\- ";
  name_line += roff_text(summary);
  text_line(name_line);
}

void ManualPage::section(std::string_view title) {
  std::string line = ".SH ";
  line += quoted_argument(roff_text(title));
  request(line);
}

// Unlike section, takes markup and does not escape it, since a second pass would show the font
// changes as text.
void ManualPage::subsection(std::string_view title_markup) {
  std::string line = ".SS ";
  line += quoted_argument(title_markup);
  request(line);
}

void ManualPage::paragraph(std::string_view markup) {
  request(".PP");
  text_line(markup);
}

void ManualPage::tagged_paragraph(std::string_view tag_markup, std::string_view markup) {
  request(".TP");
  // .TP takes the next input line as the tag, so the tag must come first and on one line.
  text_line(tag_markup);
  text_line(markup);
}

void ManualPage::line(std::string_view markup) {
  text_line(markup);
  request(".br");
}

void ManualPage::indent() { request(".RS"); }

void ManualPage::outdent() { request(".RE"); }

void ManualPage::text_line(std::string_view markup) {
  // \& prints nothing but moves the period or quote off the line's start: ".bin files" becomes
  // "\&.bin files".
  if (markup.starts_with('.') || markup.starts_with('\'')) text_ += "\\&";
  text_ += markup;
  text_ += '\n';
}

// Unguarded, as the leading period has to stay first on its line.
void ManualPage::request(std::string_view request) {
  text_ += request;
  text_ += '\n';
}

}  // namespace program_documents
