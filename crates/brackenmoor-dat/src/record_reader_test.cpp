/*
 * Exercises RecordReader and FieldReader through two small decoders, one nested in the other, over
 * bytes in memory, a file and a pipe. Each decoder pulls its fields through a FieldReader and ends
 * with finish, which gives either the record or the error gathered on the way. The tests pin down
 * where the position stands after success, that a failure puts it back at the start of the record,
 * and in which order an error collects its notes.
 */
#include <brackenmoor_dat/record_reader.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include <brackenmoor_dat/testing/temporary_directory.hpp>

#include "test_support.hpp"

namespace brackenmoor_dat {
namespace {

// A two-level record shaped like the game's tables: a header of two integers
// and a counted sequence of rows, each an integer and a 3-byte field.
struct Row {
  std::uint32_t value;
  std::array<std::uint8_t, 3> tag;
  // Table's defaulted comparison goes through its vector of rows and so needs this one.
  bool operator==(const Row&) const = default;
};
struct Table {
  std::uint32_t id;
  std::vector<Row> rows;
  bool operator==(const Table&) const = default;
};

std::expected<Row, ReadError> decode_row(RecordReader& reader) {
  FieldReader fields(reader, "Row");
  // Braced initialisers run from left to right, so value is read before tag. A failed read does
  // not return early here; finish is what tells whether the row is good.
  Row row{.value = fields.u32("value"), .tag = fields.bytes<3>("tag")};
  return fields.finish(row);
}

std::expected<Table, ReadError> decode_table(RecordReader& reader) {
  FieldReader fields(reader, "Table");
  Table table;
  table.id = fields.u32("id");
  const std::uint32_t count = fields.u32("count");
  // Runs decode_row on the same reader, so a failing row brings its own notes and the 'rows' note
  // is added after them.
  table.rows = fields.sequence("rows", count, decode_row);
  return fields.finish(std::move(table));
}

// id 7, two rows, then 5 spare bytes.
const std::vector<std::uint8_t> TABLE_BYTES = {7,   0, 0, 0, 2, 0,   0,   0,   1, 0, 0, 0, 'a', 'b',
                                               'c', 2, 0, 0, 0, 'd', 'e', 'f', 9, 9, 9, 9, 9};

TEST(RecordReaderTest, DecodesNestedRecordAndStopsAfterIt) {
  RecordReader reader(TABLE_BYTES, 0);
  auto table = decode_table(reader);
  ASSERT_TRUE(table) << table.error().message();
  EXPECT_EQ(*table, (Table{7, {{1, {'a', 'b', 'c'}}, {2, {'d', 'e', 'f'}}}}));
  // 4 bytes of id, 4 of count and two rows of 7 bytes make 22.
  EXPECT_EQ(reader.position(), 22U);
}

TEST(RecordReaderTest, TruncatedInputNamesFieldsInnermostFirstAndRewinds) {
  struct Case {
    std::size_t length;
    std::string message;
  };
  // The cuts fall inside id (0 and 3), count (7), the first row's value (10), the first row's tag
  // (13) and the second row's tag (21). Integers and byte fields word the shortage differently,
  // but the error kind is the same.
  const Case cases[] = {
      {0, "failed to fill whole buffer; While parsing field 'id' in Table"},
      {3, "failed to fill whole buffer; While parsing field 'id' in Table"},
      {7, "failed to fill whole buffer; While parsing field 'count' in Table"},
      {10,
       "failed to fill whole buffer; While parsing field 'value' in Row; "
       "While parsing field 'rows' in Table"},
      {13,
       "not enough bytes in reader; While parsing field 'tag' in Row; "
       "While parsing field 'rows' in Table"},
      {21,
       "not enough bytes in reader; While parsing field 'tag' in Row; "
       "While parsing field 'rows' in Table"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.length);
    // The record starts 2 bytes into the input; a failure puts the position back there.
    std::vector<std::uint8_t> input = {0xEE, 0xEE};
    input.insert(input.end(), TABLE_BYTES.begin(),
                 TABLE_BYTES.begin() + static_cast<std::ptrdiff_t>(test_case.length));
    RecordReader reader(input, 2);
    auto table = decode_table(reader);
    ASSERT_FALSE(table);
    EXPECT_EQ(table.error().message(), test_case.message);
    EXPECT_EQ(table.error().error().kind(), IoErrorKind::UnexpectedEof);
    EXPECT_EQ(reader.position(), 2U);
  }
}

TEST(RecordReaderTest, HugeCountFailsAtEndOfDataWithoutReserving) {
  // The count claims 0xFFFFFFFF rows where the data holds one. At 8 bytes for a Row in memory,
  // reserving for that count would ask for about 32 GiB.
  std::vector<std::uint8_t> input = {7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 'a', 'b', 'c'};
  RecordReader reader(input);
  auto table = decode_table(reader);
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error().notes().front(), "While parsing field 'value' in Row");
}

TEST(RecordReaderTest, FileReaderRewindsTheFilePosition) {
  testing::TemporaryDirectory directory;
  ASSERT_TRUE(testing::write_file(directory / "table", std::span(TABLE_BYTES).first(12)));
  auto file = ReadOnlyFile::open(directory / "table");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->seek(4));
  RecordReader reader(*file);
  auto row = decode_row(reader);  // value 2, tag {1, 0, 0}; one byte remains
  ASSERT_TRUE(row);
  EXPECT_EQ(file->position(), 11U);
  auto failed = decode_row(reader);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "failed to fill whole buffer; While parsing field 'value' in Row");
  // The position returns to the start of the second row, not to 4 where the first began, since
  // each decode_row rewinds only its own record.
  EXPECT_EQ(file->position(), 11U);
}

TEST(RecordReaderTest, PositionQueryFailureIsTheRecordsError) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // A pipe has no file position, so asking for one gives ESPIPE. That happens before a field is
  // read, hence the empty notes below.
  const ReadOnlyFile file(pipe_ends[0]);
  ::close(pipe_ends[1]);
  RecordReader reader(file);
  auto row = decode_row(reader);
  ASSERT_FALSE(row);
  EXPECT_EQ(row.error().error(), IoError::from_os_error(ESPIPE));
  EXPECT_TRUE(row.error().notes().empty());
}

TEST(ReadErrorTest, RendersNotesAndRewindFailureOnOneLine) {
  ReadError error(IoError::fill_whole_buffer());
  error.add_field_note("style", "CombatManeuver");
  error.add_field_note("combat_maneuvers", "CombatManeuverTable");
  error.add_rewind_failure(IoError::from_os_error(ESPIPE));
  EXPECT_EQ(error.message(),
            "failed to fill whole buffer; While parsing field 'style' in CombatManeuver; "
            "While parsing field 'combat_maneuvers' in CombatManeuverTable; "
            "rewinding after a failure: Illegal seek (os error 29)");
  EXPECT_EQ(
      fmt::format("{:?}", ReadError(IoError::fill_whole_buffer())),
      "ReadError { error: Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" }, "
      "notes: [] }");
}

}  // namespace
}  // namespace brackenmoor_dat
