#include <brackenmoor_dat/bulk_reader.hpp>

#include <algorithm>
#include <future>
#include <utility>

#include "block_chain.hpp"
#include "read_window.hpp"

namespace brackenmoor_dat {
namespace {

// A file of a batch waiting to be read: its entry and its place in the batch.
struct PendingFile {
  const DatFileEntry* entry;
  std::size_t position;
};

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

std::vector<FileContents> BulkReader::read_batch(std::span<const std::uint32_t> ids,
                                                 BulkContents contents, ReadWindow& window) const {
  std::vector<FileContents> files(ids.size());
  std::vector<PendingFile> pending;
  pending.reserve(ids.size());
  for (std::size_t position = 0; position < ids.size(); ++position) {
    const DatFileEntry* entry = database_.entries().find(ids[position]);
    if (entry == nullptr) {
      files[position] = std::unexpected(DatError::NotFound{ids[position]});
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

  const ChainLayout layout = database_.chain_layout();
  const auto read_at = [&window](std::uint32_t offset, std::span<std::uint8_t> into) {
    return window.read_exact_at(offset, into);
  };
  for (const PendingFile& file : pending) {
    auto stored = gather_block_chain(layout, read_at, file.entry->offset, file.entry->size);
    files[file.position] = contents == BulkContents::Stored
                               ? std::move(stored)
                               : DatDatabase::decoded_file(*file.entry, std::move(stored),
                                                           contents == BulkContents::Checked);
  }
  return files;
}

void BulkReader::read_files(std::span<const std::uint32_t> ids, BulkContents contents,
                            const FileVisitor& visit) const {
  if (ids.empty()) return;
  ReadWindow window(database_.file_, database_.file_length_);
  // Without read-ahead each batch is read when its turn comes, on this thread;
  // with it, on another thread (or here, should no thread be available).
  const std::launch policy =
      options_.read_ahead ? std::launch::async | std::launch::deferred : std::launch::deferred;
  const auto start_batch = [&](std::size_t begin, std::size_t end) {
    return std::async(policy, [this, batch = ids.subspan(begin, end - begin), contents, &window] {
      return read_batch(batch, contents, window);
    });
  };

  std::size_t begin = 0;
  std::size_t end = batch_end(ids, begin);
  auto next = start_batch(begin, end);
  while (begin < ids.size()) {
    std::vector<FileContents> files = next.get();
    // The window passes to the next batch only once this one is read.
    const std::size_t following_end = batch_end(ids, end);
    if (end < ids.size()) next = start_batch(end, following_end);
    for (std::size_t position = 0; position < files.size(); ++position) {
      if (!visit(ids[begin + position], std::move(files[position]))) return;
    }
    begin = end;
    end = following_end;
  }
}

}  // namespace brackenmoor_dat
