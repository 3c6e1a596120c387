// FileIterator: the iterator that Archive.read_many returns, over the pairs
// (id, bytes) of the files read and (id, DatError) of those that could not be
// read, in the order of the ids asked for. It takes the files from a
// BulkReadStream, waiting for them without the GIL, and gives the stream the
// memory of each file as an empty bytes object of its size, which the reader
// fills: the bytes are copied once, from the archive's reads into the object.
#pragma once

#include <deque>
#include <memory>
#include <unordered_map>

#include <pybind11/pybind11.h>
// In every file that includes pybind11, so that each type has the same caster everywhere.
#include <pybind11/stl.h>

#include "bulk_read_stream.hpp"

namespace brackenmoor_dat::python {

class FileIterator {
 public:
  explicit FileIterator(std::shared_ptr<BulkReadStream> stream) noexcept
      : stream_(std::move(stream)) {}

  // Stops the reading (see close()).
  ~FileIterator();

  FileIterator(const FileIterator&) = delete;
  FileIterator& operator=(const FileIterator&) = delete;

  // The next pair. Raises StopIteration after the last one and after close(),
  // ValueError once the archive was closed, RuntimeError in a process forked
  // while the iterator existed, MemoryError when the reader ran out of memory,
  // and what a signal handler raises (KeyboardInterrupt) while it waits.
  pybind11::tuple next();

  // Stops the reading, waiting for its thread, and drops the files not taken;
  // the iterator then ends. Safe to call again.
  void close();

 private:
  // Takes the next files from the stream into taken_, or raises as next() does.
  void take_more();

  // Gives the stream the memory of the files its reader waits for, if it
  // waits: makes an empty bytes object for each and sets the file's memory to
  // the object's bytes; leaves it null for an empty file and for one whose
  // object could not be made. Call with the GIL held and stream_ set.
  void give_memory();

  // The object that holds `file`, turned into what next() yields.
  pybind11::object handed_out(StreamedFile file);

  // Stops the stream and waits for its thread (without the GIL when
  // `release_gil`), drops it, and lets go of the objects given and not
  // handed out, which nothing writes into any longer.
  void end_stream(bool release_gil);

  std::shared_ptr<BulkReadStream> stream_;
  std::deque<StreamedFile> taken_;
  // The objects made for files not yet handed out, by their bytes' address.
  std::unordered_map<const std::uint8_t*, PyObject*> given_;
  bool archive_closed_ = false;
  // Set while a thread is in next(), which waits without the GIL.
  bool advancing_ = false;
};

// Adds the class FileIterator to `module`.
void bind_file_iterator(pybind11::module_& module);

}  // namespace brackenmoor_dat::python
