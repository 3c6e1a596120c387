/*
 * Pins the exact text of DatError and IoError in both forms, the wrapping of lower-level errors in
 * a DatError, and the kinds given to system error codes. One table holds an error with its two
 * expected texts, and each text is checked through the method and through fmt, so the formatter
 * cannot drift from the methods.
 */
#include <brackenmoor_dat/error.hpp>

#include <cerrno>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace brackenmoor_dat {
namespace {

// One note is enough to show how notes follow the I/O text in a message and how they are listed in
// the debug form. The plain ReadError is returned so that callers exercise its conversion to
// DatError.
ReadError header_magic_error() {
  ReadError error(IoError::fill_whole_buffer());
  error.add_field_note("magic", "DatHeader");
  return error;
}

TEST(DatErrorTest, MessageAndDebugFormsOfEveryVariant) {
  struct Case {
    DatError error;
    std::string_view message;
    std::string_view debug;
  };
  // The first two rows rely on implicit conversion to DatError; the others name their variant. In
  // the Corruption row the message passes the backslash, line break, tab and control byte through
  // unchanged, while the debug form escapes them. The two DecompressionFailed rows cover the short
  // form without sizes and the long form with 4448 bytes declared and 4059 produced.
  const Case cases[] = {
      {IoError::fill_whole_buffer(), "IO error: failed to fill whole buffer",
       R"(Io(Error { kind: UnexpectedEof, message: "failed to fill whole buffer" }))"},
      {header_magic_error(),
       "Binary read error: failed to fill whole buffer; While parsing field 'magic' in DatHeader",
       R"(BinRead(ReadError { error: Error { kind: UnexpectedEof, message: "failed to fill whole buffer" }, )"
       R"(notes: ["While parsing field 'magic' in DatHeader"] }))"},
      {DatError::NotFound{0x30000000}, "File ID 30000000 not found in provider",
       "NotFound(805306368)"},
      {DatError::DuplicateId{0xABCDEF}, "Duplicate File ID 00ABCDEF detected",
       "DuplicateId(11259375)"},
      {DatError::DuplicateNamespacedId{"x", 7}, "Duplicate namespaced file x:00000007 detected",
       R"(DuplicateNamespacedId { namespace: "x", file_id: 7 })"},
      {DatError::InvalidMagic{"portal"}, "Invalid magic for format: portal",
       R"(InvalidMagic("portal"))"},
      {DatError::UnsupportedVersion{4096}, "Unsupported version: 4096", "UnsupportedVersion(4096)"},
      {DatError::InvalidNamespace{"say \"hi\""}, "Invalid namespace: say \"hi\"",
       R"(InvalidNamespace("say \"hi\""))"},
      {DatError::Corruption{"a\\b\nc\td\x01"}, "Corruption detected: a\\b\nc\td\x01",
       R"(Corruption("a\\b\nc\td\u{1}"))"},
      {DatError::DecompressionFailed{0xFF}, "Failed to recover compressed file 000000FF",
       "DecompressionFailed(255)"},
      {DatError::DecompressionFailed{0x30000000, 4448, 4059},
       "Failed to recover compressed file 30000000: its stream declares 4448 bytes but produced 4059",
       "DecompressionFailed { file_id: 805306368, declared_size: 4448, produced_size: 4059 }"},
      {DatError::PathError{"/no/such.dat", IoError::from_os_error(ENOENT)},
       "Failed to open file at /no/such.dat: No such file or directory (os error 2)",
       R"(PathError { path: "/no/such.dat", source: Os { code: 2, kind: NotFound, message: "No such file or directory" } })"},
      {DatError::Other{"out of luck"}, "Other error: out of luck", R"(Other("out of luck"))"},
  };
  for (const Case& test_case : cases) {
    // The debug text names the variant, so it identifies the failing row.
    SCOPED_TRACE(test_case.debug);
    EXPECT_EQ(test_case.error.message(), test_case.message);
    EXPECT_EQ(test_case.error.debug(), test_case.debug);
    // In fmt, {} must give the message and {:?} the debug form.
    EXPECT_EQ(fmt::format("{}", test_case.error), test_case.message);
    EXPECT_EQ(fmt::format("{:?}", test_case.error), test_case.debug);
  }
}

TEST(DatErrorTest, PathThatIsNotUtf8RendersWithReplacementCharacters) {
  // The bytes 0xFF and 0xFE never occur in UTF-8, so each becomes one U+FFFD. 0xC3 opens a
  // two-byte sequence that the dot does not continue, so it is replaced alone and the dot
  // survives.
  const DatError error = DatError::PathError{std::filesystem::path("/tmp/bad\xFF\xFEname\xC3.dat"),
                                             IoError::from_os_error(EACCES)};
  EXPECT_EQ(
      error.message(),
      "Failed to open file at /tmp/bad\uFFFD\uFFFDname\uFFFD.dat: Permission denied (os error 13)");
  EXPECT_EQ(
      error.debug(),
      "PathError { path: \"/tmp/bad\uFFFD\uFFFDname\uFFFD.dat\", source: Os { code: 13, kind: "
      "PermissionDenied, message: \"Permission denied\" } }");
}

TEST(DatErrorTest, ConversionsWrapUnchanged) {
  const IoError io = IoError::from_os_error(EIO);
  // get_if points into the temporary DatError, which lives until the comparison is done.
  EXPECT_EQ(DatError(io).get_if<DatError::Io>()->error, io);
  EXPECT_EQ(DatError(header_magic_error()).get_if<DatError::BinRead>()->error,
            header_magic_error());
  // Asking for an alternative that is not held gives null.
  EXPECT_EQ(DatError(io).get_if<DatError::BinRead>(), nullptr);
}

TEST(IoErrorTest, OperatingSystemAndLibraryErrorsRender) {
  const IoError not_found = IoError::from_os_error(ENOENT);
  EXPECT_EQ(not_found.kind(), IoErrorKind::NotFound);
  EXPECT_EQ(not_found.os_code(), ENOENT);
  EXPECT_EQ(fmt::format("{}", not_found), "No such file or directory (os error 2)");
  EXPECT_EQ(fmt::format("{:?}", not_found),
            R"(Os { code: 2, kind: NotFound, message: "No such file or directory" })");
  EXPECT_EQ(IoError::from_os_error(EISDIR).kind(), IoErrorKind::IsADirectory);
  EXPECT_EQ(IoError::from_os_error(EINTR).kind(), IoErrorKind::Interrupted);
  // EIO has no kind of its own here and falls to Other, though from_os_error still accepts it.
  EXPECT_EQ(IoError::from_os_error(EIO).kind(), IoErrorKind::Other);

  // An error that did not come from the system has no code, so its message lacks the "(os error
  // 2)" kind of ending and its debug form begins with Error instead of Os.
  const IoError end = IoError::fill_whole_buffer();
  EXPECT_EQ(end.os_code(), std::nullopt);
  EXPECT_EQ(end.message(), "failed to fill whole buffer");
  EXPECT_EQ(end.debug(),
            R"(Error { kind: UnexpectedEof, message: "failed to fill whole buffer" })");
}

}  // namespace
}  // namespace brackenmoor_dat
