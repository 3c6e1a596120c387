#include <brackenmoor_dat/bulk_reader.hpp>

#include <algorithm>
#include <future>
#include <utility>

#include "archive_chains.hpp"
#include "block_chain.hpp"
#include "decoded_file.hpp"
#include "read_window.hpp"

namespace brackenmoor_dat {
namespace {

// A file of a batch waiting to be read: its entry and its place in the batch.
struct PendingFile {
  const DatFileEntry* entry;
  std::size_t position;
};

// Hands the `length` bytes at `offset` to `use(std::span<const std::uint8_t>)`
// in views of the window, front to back.
template <typename Use>
std::expected<void, IoError> view_through_window(ReadWindow& window, std::uint64_t offset,
                                                 std::uint64_t length, const Use& use) {
  while (length > 0) {
    const auto piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, ReadWindow::MAXIMUM_VIEW));
    auto view = window.view_at(offset, piece);
    if (!view) return std::unexpected(std::move(view).error());
    use(*view);
    offset += piece;
    length -= piece;
  }
  return {};
}

// The link of `block`, read through `window`.
std::expected<std::uint32_t, IoError> link_through_window(ReadWindow& window, std::uint32_t block) {
  const auto read_at = [&window](std::uint32_t offset, std::span<std::uint8_t> into) {
    return window.read_exact_at(offset, into);
  };
  return read_block_link(read_at, block);
}

// Walks the chain of `entry` through `window`, handing each payload view to `use`.
template <typename Use>
std::expected<void, DatError> walk_through_window(const ChainLayout& layout, ReadWindow& window,
                                                  const DatFileEntry& entry, const Use& use) {
  const auto read_link = [&window](std::uint32_t block) {
    return link_through_window(window, block);
  };
  const auto take_payload = [&](std::uint32_t data_offset, std::uint32_t length) {
    return view_through_window(window, data_offset, length, use);
  };
  return walk_block_chain(layout, read_link, take_payload, entry.offset, entry.size);
}

// The stored bytes of `entry`, as read_file_data gives them, assembled from
// views of the window without first zeroing the buffer.
std::expected<std::vector<std::uint8_t>, DatError> stored_bytes(const ChainLayout& layout,
                                                                ReadWindow& window,
                                                                const DatFileEntry& entry) {
  const auto read_link = [&window](std::uint32_t block) {
    return link_through_window(window, block);
  };
  const auto append_payload = [&window](std::uint32_t data_offset, std::uint32_t length,
                                        std::vector<std::uint8_t>& buffer) {
    return view_through_window(window, data_offset, length,
                               [&buffer](std::span<const std::uint8_t> piece) {
                                 buffer.insert(buffer.end(), piece.begin(), piece.end());
                               });
  };
  return gather_block_chain(layout, read_link, append_payload, entry.offset, entry.size);
}

}  // namespace

std::size_t BulkReader::batch_end(std::span<const std::uint32_t> ids, std::size_t begin) const {
  std::uint64_t bytes = 0;
  std::size_t end = begin;
  while (end < ids.size() && end - begin < options_.batch_files) {
    const DatFileEntry* entry = database_.entries().find(ids[end]);
    const std::uint64_t size = entry == nullptr ? 0 : entry->size;
    if (end > begin && bytes + size > options_.batch_bytes) break;
    bytes += size;
    ++end;
  }
  return end;
}

template <typename Result, typename ReadOne, typename Visit>
void BulkReader::read_in_batches(std::span<const std::uint32_t> ids, const ReadOne& read_one,
                                 const Visit& visit) const {
  if (ids.empty()) return;
  const ArchiveChains& chains = database_.chains();
  ReadWindow window(chains.file(), chains.file_length());

  // The results for one batch of ids, read through the window.
  const auto read_batch = [this, &read_one, &window](std::span<const std::uint32_t> batch) {
    std::vector<Result> results(batch.size());
    std::vector<PendingFile> pending;
    pending.reserve(batch.size());
    for (std::size_t position = 0; position < batch.size(); ++position) {
      const DatFileEntry* entry = database_.entries().find(batch[position]);
      if (entry == nullptr) {
        results[position] = std::unexpected(DatError::NotFound{batch[position]});
      } else {
        pending.push_back(PendingFile{entry, position});
      }
    }
    // In the order of their first blocks, so that chains laid out one after
    // another are read through the window front to back; files that share a
    // first block keep the order they were asked for.
    std::ranges::sort(pending, {}, [](const PendingFile& file) {
      return std::pair(file.entry->offset, file.position);
    });
    for (const PendingFile& file : pending) results[file.position] = read_one(*file.entry, window);
    return results;
  };

  // Without read-ahead each batch is read when its turn comes, on this thread;
  // with it, on another thread (or here, should no thread be available).
  const std::launch policy =
      options_.read_ahead ? std::launch::async | std::launch::deferred : std::launch::deferred;
  const auto start_batch = [&](std::size_t begin, std::size_t end) {
    return std::async(policy, read_batch, ids.subspan(begin, end - begin));
  };

  std::size_t begin = 0;
  std::size_t end = batch_end(ids, begin);
  auto next = start_batch(begin, end);
  while (begin < ids.size()) {
    std::vector<Result> results = next.get();
    // The window passes to the next batch only once this one is read.
    const std::size_t following_end = batch_end(ids, end);
    if (end < ids.size()) next = start_batch(end, following_end);
    for (std::size_t position = 0; position < results.size(); ++position) {
      if (!visit(ids[begin + position], std::move(results[position]))) return;
    }
    begin = end;
    end = following_end;
  }
}

void BulkReader::read_files(std::span<const std::uint32_t> ids, BulkContents contents,
                            const FileVisitor& visit) const {
  const ChainLayout layout = database_.chains().layout();
  const auto read_one = [&layout, contents](const DatFileEntry& entry, ReadWindow& window) {
    auto stored = stored_bytes(layout, window, entry);
    if (contents == BulkContents::Stored) return stored;
    return decoded_file(entry, std::move(stored), contents == BulkContents::Checked);
  };
  read_in_batches<FileContents>(ids, read_one, visit);
}

void BulkReader::check_files(std::span<const std::uint32_t> ids,
                             const FileCheckVisitor& visit) const {
  const ChainLayout layout = database_.chains().layout();
  const auto check_one = [&layout](const DatFileEntry& entry, ReadWindow& window) -> FileCheck {
    if (entry.is_compressed()) {
      auto decoded = decoded_file(entry, stored_bytes(layout, window, entry), true);
      if (!decoded) return std::unexpected(std::move(decoded).error());
      return FileSizes{entry.size, decoded->size()};
    }
    auto walked = walk_through_window(layout, window, entry, [](std::span<const std::uint8_t>) {});
    if (!walked) return std::unexpected(std::move(walked).error());
    return FileSizes{entry.size, entry.size};
  };
  read_in_batches<FileCheck>(ids, check_one, visit);
}

}  // namespace brackenmoor_dat
