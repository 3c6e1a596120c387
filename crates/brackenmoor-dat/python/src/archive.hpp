// Archive: an archive opened from Python, the class brackenmoor_dat.Archive.
// Every read runs without the GIL; a closed archive raises ValueError.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>
// In every file that includes pybind11, so that each type has the same caster everywhere.
#include <pybind11/stl.h>

#include "arguments.hpp"
#include "bulk_read_stream.hpp"
#include "file_iterator.hpp"
#include "open_archive.hpp"

namespace brackenmoor_dat::python {

class Archive {
 public:
  // Opens the archive at `path`, without the GIL. Raises the DatError of
  // DatDatabase::open (PathError, IoError, BinReadError, CorruptionError, OtherError).
  explicit Archive(GivenPath path);

  // The path as given, after os.fspath.
  const pybind11::object& filename() const noexcept { return filename_; }
  bool closed() const noexcept { return !open_; }

  // Stops every stream of read_many still reading, then lets go of the open
  // archive: the file is closed once no read in another thread still uses it.
  void close();

  // Each of these raises ValueError on a closed archive.
  std::size_t size() const;
  bool contains(pybind11::handle id) const;
  pybind11::object header() const;
  pybind11::object entry(Id id) const;
  pybind11::list entries() const;
  pybind11::list ids() const;
  pybind11::bytes read(Id id, bool decompress, bool checked) const;
  std::unique_ptr<FileIterator> read_many(std::optional<IdList> ids, bool decompress, bool checked);
  pybind11::list verify() const;
  pybind11::object combat_maneuver_table() const;

  std::string repr() const;

 private:
  // The open archive; raises ValueError when closed.
  const std::shared_ptr<const OpenArchive>& open_archive() const;

  pybind11::object filename_;
  // Null once closed.
  std::shared_ptr<const OpenArchive> open_;
  // The streams of read_many, stopped when the archive is closed.
  std::vector<std::weak_ptr<BulkReadStream>> streams_;
};

// Adds the class Archive to `module`.
void bind_archive(pybind11::module_& module);

}  // namespace brackenmoor_dat::python
