#include "file_iterator.hpp"

#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "bound_methods.hpp"
#include "gil_released.hpp"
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
  // With the GIL held: taking it back in a destructor could end the thread
  // while the interpreter finalizes (see gil_released.hpp). The reading stops
  // within a batch.
  end_stream(false);
}

void FileIterator::end_stream(bool release_gil) {
  taken_.clear();
  if (stream_ && stream_->used_after_fork()) {
    // No thread writes in the objects here.
    BulkReadStream::abandon_after_fork(std::move(stream_));
  } else if (stream_) {
    const std::shared_ptr<BulkReadStream> stream = std::exchange(stream_, nullptr);
    if (release_gil) {
      const GilReleased released;
      stream->stop(BulkReadStream::StopCause::Consumer);
    } else {
      stream->stop(BulkReadStream::StopCause::Consumer);
    }
  }
  for (const auto& [memory, object] : std::exchange(given_, {})) Py_DECREF(object);
}

void FileIterator::give_memory() {
  stream_->give_memory([this](std::span<FileDestination> files) {
    for (FileDestination& file : files) {
      if (file.size == 0) continue;
      PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(file.size));
      if (bytes == nullptr) {
        // The reader gives the file as Other, memory exhausted.
        PyErr_Clear();
        continue;
      }
      file.memory = reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(bytes));
      given_.emplace(file.memory, bytes);
    }
  });
}

py::object FileIterator::handed_out(StreamedFile file) {
  PyObject* bytes = nullptr;
  if (const auto given = given_.find(file.destination.memory); given != given_.end()) {
    bytes = given->second;
    given_.erase(given);
  }
  if (!file.written) {
    Py_XDECREF(bytes);
    return python_error(file.written.error());
  }
  if (bytes == nullptr) return py::bytes();
  // A compressed file whose stream falls short fills less than its object.
  const auto size = static_cast<Py_ssize_t>(file.written->size());
  if (size < PyBytes_GET_SIZE(bytes) && _PyBytes_Resize(&bytes, size) != 0) {
    throw py::error_already_set();
  }
  return py::reinterpret_steal<py::object>(bytes);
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
    end_stream(true);
    archive_closed_ = true;
  }
  // The reader waits for no one while files are handed out from taken_.
  if (stream_ && stream_->memory_wanted()) give_memory();
  if (taken_.empty()) take_more();
  StreamedFile file = std::move(taken_.front());
  taken_.pop_front();
  const std::uint32_t id = file.destination.id;
  return py::make_tuple(id, handed_out(std::move(file)));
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
      case BulkReadStream::Taken::MemoryWanted: give_memory(); continue;
      case BulkReadStream::Taken::Waiting:
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        continue;
      case BulkReadStream::Taken::ArchiveClosed:
        archive_closed_ = true;
        end_stream(true);
        throw py::value_error(std::string(CLOSED_ARCHIVE_TEXT));
      case BulkReadStream::Taken::Finished:
      case BulkReadStream::Taken::Stopped: end_stream(true); throw py::stop_iteration();
    }
  }
}

void FileIterator::close() { end_stream(true); }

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
