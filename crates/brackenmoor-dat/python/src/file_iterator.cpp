#include "file_iterator.hpp"

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>

#include "bound_methods.hpp"
#include "gil_released.hpp"
#include "python_bytes.hpp"
#include "python_errors.hpp"

namespace brackenmoor_dat::python {
namespace py = pybind11;
namespace {

// How long the iterator waits for a handover's worth of files before it takes
// what there is; signals are looked at after each wait.
constexpr std::chrono::milliseconds LONGEST_WAIT{2};

// Marks a thread's stay in next(), which another thread may not share.
class Advancing {
 public:
  explicit Advancing(bool& advancing) : advancing_(advancing) {
    if (advancing_) throw py::value_error("read_many iterator already executing");
    advancing_ = true;
  }
  ~Advancing() { advancing_ = false; }
  Advancing(const Advancing&) = delete;
  Advancing& operator=(const Advancing&) = delete;

 private:
  bool& advancing_;
};

constexpr const char* FILE_ITERATOR_DOC =
    R"(The iterator that Archive.read_many returns.

It yields a pair for each id asked for, in their order: (id, bytes) for a file
read, (id, error) for one that could not be, the error being the DatError that
Archive.read would raise for it. The files are read by the library's bulk
reader on a thread of its own, some tens of mebibytes ahead of the iteration
at most.

Dropping the iterator, or calling close(), stops the reading. Once its archive
is closed, the iterator raises ValueError.)";

}  // namespace

FileIterator::~FileIterator() {
  if (!stream_) return;
  if (stream_->used_after_fork()) {
    BulkReadStream::abandon_after_fork(std::move(stream_));
    return;
  }
  // With the GIL held: taking it back in a destructor could end the thread
  // while the interpreter finalizes (see gil_released.hpp). The reading stops
  // within a batch.
  stream_->stop(BulkReadStream::StopCause::Consumer);
}

py::tuple FileIterator::next() {
  const Advancing advancing(advancing_);
  if (stream_ && stream_->used_after_fork()) {
    throw std::runtime_error(
        "read_many iterator used in a process forked after it was made: its reader stayed in "
        "the parent");
  }
  if (stream_ && stream_->archive_closed()) {
    // Files taken before the archive was closed are not handed out after it.
    taken_.clear();
    stream_.reset();
    archive_closed_ = true;
  }
  if (taken_.empty()) take_more();
  StreamedFile file = std::move(taken_.front());
  taken_.pop_front();
  if (!file.contents) return py::make_tuple(file.id, python_error(file.contents.error()));
  return py::make_tuple(file.id, bytes_from(*file.contents));
}

void FileIterator::take_more() {
  if (archive_closed_) throw py::value_error(std::string(CLOSED_ARCHIVE_TEXT));
  if (!stream_) throw py::stop_iteration();
  for (;;) {
    BulkReadStream::Taken taken = BulkReadStream::Taken::Waiting;
    {
      const GilReleased released;
      taken = stream_->take(taken_, LONGEST_WAIT);
    }
    switch (taken) {
      case BulkReadStream::Taken::Files: return;
      case BulkReadStream::Taken::Waiting:
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        continue;
      case BulkReadStream::Taken::ArchiveClosed:
        archive_closed_ = true;
        stream_.reset();
        throw py::value_error(std::string(CLOSED_ARCHIVE_TEXT));
      case BulkReadStream::Taken::Finished:
      case BulkReadStream::Taken::Stopped: stream_.reset(); throw py::stop_iteration();
    }
  }
}

void FileIterator::close() {
  taken_.clear();
  if (!stream_) return;
  if (stream_->used_after_fork()) {
    BulkReadStream::abandon_after_fork(std::move(stream_));
    return;
  }
  const std::shared_ptr<BulkReadStream> stream = std::exchange(stream_, nullptr);
  const GilReleased released;
  stream->stop(BulkReadStream::StopCause::Consumer);
}

void bind_file_iterator(py::module_& module) {
  py::class_<FileIterator> iterator(module, "FileIterator", FILE_ITERATOR_DOC);
  iterator.attr("__module__") = "brackenmoor_dat";
  iterator.def(
              "__iter__", [](py::object self) { return self; }, "The iterator itself.")
      .def("__next__", checked(&FileIterator::next),
           "The next pair: (id, bytes), or (id, DatError) for a file that could not be read.")
      .def("close", checked(&FileIterator::close),
           "Stops the reading and drops the files not yet yielded; the iterator then ends.");
}

}  // namespace brackenmoor_dat::python
