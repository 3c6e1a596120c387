/*
 * Implements the Python class Archive on top of a shared, immutable OpenArchive. The methods that
 * need the archive get it through open_archive(), which raises once close() has emptied the
 * pointer. File reads follow one pattern: copy the shared pointer, release the GIL inside a small
 * scope, and take it back before a Python object is built or an error raised. read_many instead
 * starts a BulkReadStream and keeps only a weak pointer to it, which close() uses to stop the
 * streams still alive. bind_archive ties these methods to their Python names.
 */
#include "archive.hpp"

#include <cstdint>
#include <expected>
#include <utility>

#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>
#include <brackenmoor_dat/record_reader.hpp>

#include "bound_methods.hpp"
#include "gil_released.hpp"
#include "python_bytes.hpp"
#include "python_errors.hpp"
#include "records.hpp"

namespace brackenmoor_dat::python {
namespace py = pybind11;
using namespace pybind11::literals;
namespace {

// verify() checks the files in parts of about this many stored bytes, and
// looks at signals (Ctrl-C) between them.
constexpr std::uint64_t VERIFY_PART_BYTES = std::uint64_t{64} << 20;

// What read and read_many make of a file.
BulkContents contents_wanted(bool decompress, bool checked) {
  // Without decompression there is no declared size to hold the result against, so `checked` has
  // no effect here.
  if (!decompress) return BulkContents::Stored;
  return checked ? BulkContents::Checked : BulkContents::Decoded;
}

// File `id` of `database`, turned into `contents` as the bulk reader turns it.
FileContents read_one(const DatDatabase& database, std::uint32_t id, BulkContents contents) {
  switch (contents) {
    case BulkContents::Stored: {
      const DatFileEntry* entry = database.entries().find(id);
      // The directory is searched here because read_file_data is given only an offset and a size,
      // and so could not name the missing id.
      if (entry == nullptr) return std::unexpected(DatError(DatError::NotFound{id}));
      return database.read_file_data(entry->offset, entry->size);
    }
    case BulkContents::Decoded: return database.get_file(id);
    // Leaves the switch for the return below it, so that the function ends in a return and the
    // switch needs no default.
    case BulkContents::Checked: break;
  }
  return database.get_file_checked(id);
}

}  // namespace

Archive::Archive(GivenPath path) : filename_(std::move(path.given)) {
  // The GIL is released only inside the lambda. It is held again by the time raise_error makes a
  // Python exception or the constructor goes on.
  auto opened = [&path] {
    const GilReleased released;
    return DatDatabase::open(path.native);
  }();
  if (!opened) raise_error(opened.error());
  open_ = std::make_shared<const OpenArchive>(std::move(*opened));
}

// The reference is to the member itself, which close() may empty from another thread as soon as
// the GIL is released. A method that releases the GIL must therefore copy the pointer first, as
// read, verify and combat_maneuver_table do.
const std::shared_ptr<const OpenArchive>& Archive::open_archive() const {
  if (!open_) throw py::value_error(std::string(CLOSED_ARCHIVE_TEXT));
  return open_;
}

void Archive::close() {
  if (!open_) return;
  // From here on, every use raises ValueError; a read running in another
  // thread keeps the archive open until it ends.
  const std::shared_ptr<const OpenArchive> closing = std::exchange(open_, nullptr);
  // Both members are emptied while the GIL is still held. Other Python threads then see a closed
  // archive at once, and the loop below walks a list that no read_many can change.
  const std::vector<std::weak_ptr<BulkReadStream>> streams = std::exchange(streams_, {});
  // stop() waits for a reader thread to end, and other Python threads can run meanwhile. Being
  // declared last, this is destroyed first, so the GIL is back before `streams` and `closing` are
  // let go.
  const GilReleased released;
  for (const std::weak_ptr<BulkReadStream>& weak_stream : streams) {
    // Gives null for a stream whose iterator is already gone; otherwise it keeps the stream alive
    // until stop() returns.
    if (const std::shared_ptr<BulkReadStream> stream = weak_stream.lock()) {
      stream->stop(BulkReadStream::StopCause::ArchiveClosed);
    }
  }
}

std::size_t Archive::size() const { return open_archive()->database().entries().size(); }

bool Archive::contains(py::handle id) const {
  // Fetched before the id is looked at, so a closed archive raises ValueError even for something
  // that is no id.
  const DatDatabase& database = open_archive()->database();
  // Unlike entry and read, this takes any object: `-1 in archive` and `"x" in archive` are both
  // False. An error other than TypeError from the object's __index__ still comes through.
  const std::optional<std::uint32_t> valid = id_if_valid(id);
  return valid && database.entries().find(*valid) != nullptr;
}

py::object Archive::header() const { return header_record(open_archive()->database().header()); }

// The caster of Id runs before this body, so a wrong type or range raises TypeError or
// OverflowError even on a closed archive. On an open one, the lookup is left with a single
// failure, the missing id.
py::object Archive::entry(Id id) const {
  const DatFileEntry* entry = open_archive()->database().entries().find(id.value);
  if (entry == nullptr) raise_error(DatError::NotFound{id.value});
  return entry_record(*entry);
}

py::list Archive::entries() const {
  const auto by_id = open_archive()->entries_by_id();
  // A list made with a size starts with empty slots, so each one has to be filled before the list
  // is handed to Python.
  py::list entries(by_id.size());
  for (std::size_t index = 0; index < by_id.size(); ++index) {
    entries[index] = entry_record(*by_id[index]);
  }
  return entries;
}

py::list Archive::ids() const {
  const auto by_id = open_archive()->entries_by_id();
  py::list ids(by_id.size());
  for (std::size_t index = 0; index < by_id.size(); ++index) ids[index] = by_id[index]->id;
  return ids;
}

py::bytes Archive::read(Id id, bool decompress, bool checked) const {
  // A copy, not a reference: it keeps the archive open when another thread calls close() while the
  // GIL is released below.
  const std::shared_ptr<const OpenArchive> archive = open_archive();
  // The lambda ends the scope without the GIL before raise_error or bytes_from, which both make
  // Python objects.
  const FileContents contents = [&] {
    const GilReleased released;
    return read_one(archive->database(), id.value, contents_wanted(decompress, checked));
  }();
  if (!contents) raise_error(contents.error());
  return bytes_from(*contents);
}

std::unique_ptr<FileIterator> Archive::read_many(std::optional<IdList> ids, bool decompress,
                                                 bool checked) {
  const std::shared_ptr<const OpenArchive>& archive = open_archive();
  // Only None stands for the whole archive. An empty iterable stays an empty list and reads
  // nothing, and an id given twice stays in the list twice.
  std::vector<std::uint32_t> wanted = ids ? std::move(ids->values) : archive->ids();
  // Forgets the streams that no longer exist, so that the list does not grow with every call over
  // the life of the archive.
  std::erase_if(streams_,
                [](const std::weak_ptr<BulkReadStream>& stream) { return stream.expired(); });
  // The constructor starts the thread, so reading begins before the iterator is first asked for a
  // file. If it throws, streams_ has gained nothing.
  auto stream = std::make_shared<BulkReadStream>(archive, std::move(wanted),
                                                 contents_wanted(decompress, checked));
  // Held weakly here and owned by the iterator, so dropping the iterator ends the stream even
  // while the archive stays open.
  streams_.push_back(stream);
  return std::make_unique<FileIterator>(std::move(stream));
}

py::list Archive::verify() const {
  const std::shared_ptr<const OpenArchive> archive = open_archive();
  const auto entries = archive->entries_by_id();
  // Filled while the GIL is released, so it holds plain C++ errors; they become Python exceptions
  // only after the last part.
  std::vector<std::pair<std::uint32_t, DatError>> damaged;
  // Checked a part at a time without the GIL, signals looked at between parts.
  for (std::size_t begin = 0; begin < entries.size();) {
    std::vector<std::uint32_t> part;
    std::uint64_t part_bytes = 0;
    // The size is tested before a file is added, so a part holds at least one file and may pass
    // the limit by its last one. With files of 40, 30 and 10 MiB, the first part takes 40 and 30
    // (70 MiB) and the third file starts the next part.
    for (; begin < entries.size() && part_bytes < VERIFY_PART_BYTES; ++begin) {
      part.push_back(entries[begin]->id);
      part_bytes += entries[begin]->size;
    }
    {
      const GilReleased released;
      BulkReader(archive->database())
          .check_files(part, [&damaged](std::uint32_t id, FileCheck check) {
            // A damaged file is noted and the check goes on, so one call reports them all.
            if (!check) damaged.emplace_back(id, std::move(check).error());
            return true;
          });
    }
    // Needs the GIL, hence its place after the inner block. A nonzero result means a signal
    // handler raised, KeyboardInterrupt for example; that error ends verify() and the damage found
    // so far is dropped.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  }
  py::list result(damaged.size());
  for (std::size_t index = 0; index < damaged.size(); ++index) {
    // The exception objects are returned as values in the pairs, not raised.
    result[index] = py::make_tuple(damaged[index].first, python_error(damaged[index].second));
  }
  return result;
}

py::object Archive::combat_maneuver_table() const {
  const std::shared_ptr<const OpenArchive> archive = open_archive();
  const FileContents contents = [&] {
    const GilReleased released;
    // There is no unchecked variant here: a stream cut short is reported as a failed read and
    // never reaches the decoder.
    return archive->database().get_file_checked(file_type::COMBAT_MANEUVER_TABLE_ID);
  }();
  if (!contents) raise_error(contents.error());
  // Decoding runs with the GIL held, on bytes already in memory. `contents` has to outlive the
  // reader.
  RecordReader reader(*contents);
  auto table = file_type::decode_combat_maneuver_table(reader);
  // Passed on as a DatError, so that a decoding failure takes the same way to Python as a failed
  // read.
  if (!table) raise_error(DatError(std::move(table).error()));
  return table_record(*table);
}

std::string Archive::repr() const {
  const std::string filename = py::repr(filename_);
  // Looks at open_ directly, since open_archive() would raise and a closed archive could then not
  // be shown.
  if (!open_) return "<brackenmoor_dat.Archive filename=" + filename + " closed>";
  return "<brackenmoor_dat.Archive filename=" + filename +
         " files=" + std::to_string(open_->database().entries().size()) + ">";
}

namespace {

constexpr const char* ARCHIVE_DOC =
    R"(An archive (a portal.dat and its kind), open for reading.

Archive(path) opens the archive at path (str, bytes or os.PathLike), reads its
header and loads its whole directory; brackenmoor_dat.open(path) does the same.
Close it with close(), or use it as a context manager:

    with brackenmoor_dat.open("portal.dat") as archive:
        table = archive.read(0x30000000)

Files are named by their ids, ints from 0 to 0xFFFFFFFF. Reads are checked by
default: a compressed file whose stream falls short of the size it declares
raises DecompressionFailedError instead of giving its partial bytes. Every read
runs without the GIL, so several threads can read one archive at once.

Failures raise DatError subclasses (see help(brackenmoor_dat.DatError)). Once
the archive is closed, everything but close(), closed and filename raises
ValueError.)";

constexpr const char* READ_DOC =
    R"(The bytes of file `file_id`.

decompress=True (the default) undoes the LRS compression of a file stored
compressed; decompress=False gives the bytes as stored. checked=True (the
default) raises DecompressionFailedError for a compressed file whose stream
falls short of its declared size; checked=False gives what that stream yields,
as the library's get_file does.

Raises NotFoundError (also a KeyError) for an id not in the archive, IoError
(also an OSError) when the file's blocks cannot be read, CorruptionError for a
block chain that never ends, DecompressionFailedError as above, OtherError when
memory runs out.)";

constexpr const char* READ_MANY_DOC =
    R"(An iterator over the files `ids` (every file, in id order, when None).

It yields (id, bytes) for each file read and (id, error) for each that could
not be, the DatError that read() would raise for it, in the order of `ids`;
decompress and checked are those of read(). The library's bulk reader reads
ahead on a thread of its own, in large reads, some tens of mebibytes at most, so that
going through a whole archive costs little more than reading it. Stop early
with the iterator's close(), or by dropping it; closing the archive stops it
too.

Raises TypeError or OverflowError at once for an id that is not an int from 0
to 0xFFFFFFFF.)";

constexpr const char* VERIFY_DOC =
    R"(Reads every file whole and checks it, as a checked read would.

Returns the damaged files as (id, error) pairs in id order, the error being
the DatError that read() raises for it; an empty list when all is well.
Compressed files are decompressed to be checked; the bytes of files stored
plain are read but not kept.)";

constexpr const char* COMBAT_MANEUVER_TABLE_DOC =
    R"(The combat maneuver table (file 0x30000000), decoded.

Returns a CombatManeuverTable: the table's own id and its rows, each with the
names of its stance, attack height, attack type and motion where the library
knows them. The file is read as read() reads it; raises what read() raises, and
BinReadError when its bytes do not hold a whole table.)";

}  // namespace

// Methods bound through checked(), and __exit__ through Initialized, refuse an object whose
// __init__ never ran; a new method should be bound the same way. In read and read_many the two
// flags are keyword-only, so read(id, False) is a TypeError.
void bind_archive(py::module_& module) {
  py::class_<Archive> archive(module, "Archive", ARCHIVE_DOC);
  // Shown, and found, as brackenmoor_dat.Archive; set first, so that the
  // signatures below name it so.
  archive.attr("__module__") = "brackenmoor_dat";
  // A second __init__ on an open archive is ignored, as pybind11 ignores it.
  archive.def(py::init<GivenPath>(), "path"_a, "Opens the archive at `path`.")
      .def_property_readonly("filename", checked(&Archive::filename),
                             "The path the archive was opened from, as given (after os.fspath).")
      .def_property_readonly("closed", checked(&Archive::closed),
                             "True once the archive is closed.")
      .def("close", checked(&Archive::close),
           "Closes the archive and stops the iterators of read_many. Calling it again does "
           "nothing.")
      .def(
          "__enter__", [](py::object self) { return self; }, "The archive itself.")
      .def(
          "__exit__",
          [](Initialized<Archive> self, const py::object&, const py::object&, const py::object&) {
            // Returns nothing, which Python sees as None, so an exception raised inside the with
            // block is not swallowed.
            self.object->close();
          },
          "exc_type"_a, "exc_value"_a, "traceback"_a, "Closes the archive.")
      .def("__len__", checked(&Archive::size), "The number of files in the archive.")
      .def("__contains__", checked(&Archive::contains), "file_id"_a,
           "True when the archive holds a file of id `file_id`; False for anything that is no "
           "id.")
      .def("__repr__", checked(&Archive::repr))
      .def_property_readonly("header", checked(&Archive::header),
                             "The archive header, a DatHeader of its seventeen fields.")
      .def("entry", checked(&Archive::entry), "file_id"_a,
           "The directory entry of file `file_id`, a DatFileEntry. Raises NotFoundError (a "
           "KeyError) when the archive has no such file.")
      .def("entries", checked(&Archive::entries),
           "Every directory entry of the archive, as DatFileEntry records in id order.")
      .def("ids", checked(&Archive::ids),
           "The id of every file in the archive, in ascending order.")
      .def("read", checked(&Archive::read), "file_id"_a, py::kw_only(), "decompress"_a = true,
           "checked"_a = true, READ_DOC)
      .def("read_many", checked(&Archive::read_many), "ids"_a = py::none(), py::kw_only(),
           "decompress"_a = true, "checked"_a = true, READ_MANY_DOC)
      .def("verify", checked(&Archive::verify), VERIFY_DOC)
      .def("combat_maneuver_table", checked(&Archive::combat_maneuver_table),
           COMBAT_MANEUVER_TABLE_DOC);
}

}  // namespace brackenmoor_dat::python
