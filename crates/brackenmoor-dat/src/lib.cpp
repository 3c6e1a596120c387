/*
 * Opens an archive, loads its directory into an index held in memory, and serves files by id from
 * there. Opening decodes the header, then walks the directory through the block chains; a fetch
 * looks the id up in the index, gathers the bytes by following block links, and hands them on to
 * be decoded. A second route lists a chain's blocks first and reads ranges from that list later.
 * These routes share one chains object holding the open file and block layout, which is null once
 * the database has been moved from.
 */
#include <brackenmoor_dat/dat_database.hpp>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include <fmt/format.h>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/record_reader.hpp>
#include <brackenmoor_dat/utils.hpp>

#include "archive_chains.hpp"
#include "block_chain.hpp"
#include "block_list_reading.hpp"
#include "decoded_file.hpp"
#include "directory_chain_reader.hpp"
#include "directory_walk.hpp"
#include "link_read_ahead.hpp"

namespace brackenmoor_dat {
namespace {

// Reads the link of a block straight from the archive `file`.
auto link_reader(const ReadOnlyFile& file) {
  // Captures `file` by reference, so the returned reader must not outlive it.
  return [&file](std::uint32_t block) {
    const auto read_at = [&file](std::uint32_t position, std::span<std::uint8_t> into) {
      return file.read_exact_at(position, into);
    };
    return read_block_link(read_at, block);
  };
}

}  // namespace

// The block size comes from header_, since the parameter has been moved from; header_ must
// therefore stay declared before chains_ in the class.
DatDatabase::DatDatabase(DatHeader header, ReadOnlyFile file, std::uint64_t file_length)
    : header_(std::move(header)),
      chains_(std::make_unique<ArchiveChains>(std::move(file), header_.block_size, file_length)) {}

// Defaulted here because unique_ptr needs ArchiveChains complete to delete it. A move leaves the
// source's chains_ null.
DatDatabase::DatDatabase(DatDatabase&&) noexcept = default;
DatDatabase& DatDatabase::operator=(DatDatabase&&) noexcept = default;
DatDatabase::~DatDatabase() = default;

std::expected<DatDatabase, DatError> DatDatabase::open(const std::filesystem::path& path) {
  try {
    auto file = ReadOnlyFile::open(path);
    if (!file) return std::unexpected(DatError::PathError{path, std::move(file).error()});

    // The header is decoded from the file's current position, so the seek has to come first.
    if (auto positioned = file->seek(HEADER_OFFSET); !positioned) {
      return std::unexpected(std::move(positioned).error());
    }
    RecordReader reader(*file);
    auto header = decode_header(reader);
    if (!header) return std::unexpected(std::move(header).error());

    // The length bounds every later read: no chain can deliver more bytes
    // than the file holds without reading the same blocks again.
    auto length = file->length();
    if (!length) return std::unexpected(std::move(length).error());

    // The file is moved into the database here; its length had to be taken before.
    DatDatabase database(*header, std::move(*file), *length);
    if (auto loaded = database.read_directory(); !loaded) {
      return std::unexpected(std::move(loaded).error());
    }
    return database;
  } catch (const std::bad_alloc&) {
    return std::unexpected(
        allocation_failure(fmt::format("the directory of the archive at {}", path.string())));
  }
}

// Replaces entries_ only once the whole directory has loaded.
std::expected<void, DatError> DatDatabase::read_directory() {
  DirectoryChainReader nodes(chains_->file(), chains_->layout());
  auto entries = load_directory(header_.root_offset, chains_->file_length(), nodes);
  if (!entries) return std::unexpected(std::move(entries).error());
  entries_ = std::move(*entries);
  return {};
}

std::expected<std::vector<std::uint8_t>, DatError> DatDatabase::get_file(std::uint32_t id) const {
  return fetch_file(id, false);
}

std::expected<std::vector<std::uint8_t>, DatError> DatDatabase::get_file_checked(
    std::uint32_t id) const {
  return fetch_file(id, true);
}

// A failed read is not handled here: its result goes to decoded_file as it is, and the error comes
// back from there.
std::expected<std::vector<std::uint8_t>, DatError> DatDatabase::fetch_file(std::uint32_t id,
                                                                           bool checked) const {
  const DatFileEntry* entry = entries_.find(id);
  if (entry == nullptr) return std::unexpected(DatError::NotFound{id});
  return decoded_file(*entry, read_file_data(entry->offset, entry->size), checked);
}

std::expected<std::vector<std::uint8_t>, DatError> DatDatabase::read_file_data(
    std::uint32_t offset, std::uint32_t size) const {
  // A moved-from database has no file left to read; EBADF says so instead of dereferencing null.
  if (!chains_) return std::unexpected(IoError::from_os_error(EBADF));
  // Two reads per block, straight from the file: the link, then the payload
  // into the end of the buffer.
  const ReadOnlyFile& file = chains_->file();
  const auto append_payload = [&file](std::uint32_t data_offset, std::uint32_t length,
                                      std::vector<std::uint8_t>& buffer) {
    // With 12-byte payloads the second call finds start 12, grows the buffer to 24 and fills bytes
    // 12 to 23. The span is made after the resize, which may move the buffer.
    const std::size_t start = buffer.size();
    buffer.resize(start + length);
    return file.read_exact_at(data_offset, std::span(buffer).subspan(start));
  };
  return gather_block_chain(chains_->layout(), link_reader(file), append_payload, offset, size);
}

std::expected<BlockList, DatError> DatDatabase::list_blocks(std::uint32_t offset,
                                                            std::uint32_t size) const {
  if (!chains_) return std::unexpected(IoError::from_os_error(EBADF));
  const ChainLayout layout = chains_->layout();
  BlockList blocks;
  blocks.size = size;
  // A block size of 16 gives a payload of 12, and 4 gives 0; below 4 the unsigned subtraction
  // wraps to a huge value.
  blocks.payload = layout.block_size - BLOCK_LINK_SIZE;
  // Each block's data is where read_file_data would read it, so it must lie
  // within the file; it is only noted.
  // A loop is noted as the blocks the chain repeats, which it has just listed.
  ChainSink note{
      [&](std::uint32_t data_offset, std::uint32_t length) -> std::expected<void, IoError> {
        if (auto refused = refuse_payload_past_end(layout, data_offset, length); !refused) {
          return refused;
        }
        blocks.data_offsets.push_back(data_offset);
        return {};
      },
      [&](const ChainLoop& loop, std::uint32_t) -> std::expected<void, IoError> {
        blocks.looping_blocks = static_cast<std::uint32_t>(loop.blocks);
        return {};
      }};
  // The list grows with the chain, so running out of memory is returned as an error naming that
  // chain.
  try {
    // The links alone: in large reads where the blocks follow each other.
    LinkReadAhead read_link(chains_->file(), layout.file_length, layout.block_size);
    auto walked = walk_block_chain(layout, read_link, note, offset, size);
    if (!walked) return std::unexpected(std::move(walked).error());
  } catch (const std::bad_alloc&) {
    return std::unexpected(allocation_failure(
        fmt::format("the block list of {} bytes of the chain at offset {}", size, offset)));
  }
  return blocks;
}

std::expected<std::size_t, DatError> DatDatabase::read_blocks(const BlockList& blocks,
                                                              std::uint32_t position,
                                                              std::span<std::uint8_t> into) const {
  if (!chains_) return std::unexpected(IoError::from_os_error(EBADF));
  // The list is the caller's and may have been altered, so it is checked before its offsets are
  // used.
  if (!is_walkable(blocks)) {
    return std::unexpected(DatError::Other{fmt::format(
        "a block list of {} bytes in {} blocks, {} of them looping, with a payload of {} bytes, "
        "is not one a chain can make",
        blocks.size, blocks.data_offsets.size(), blocks.looping_blocks, blocks.payload)});
  }
  // Also keeps the subtraction below from wrapping. With 100 bytes listed, position 90 and room
  // for 64, count is 10.
  if (position >= blocks.size) return 0;
  const std::size_t count = std::min<std::size_t>(into.size(), blocks.size - position);
  if (auto read = read_block_bytes(chains_->file(), blocks, position, into.first(count)); !read) {
    return std::unexpected(std::move(read).error());
  }
  return count;
}

std::expected<std::uint32_t, DatError> DatDatabase::declared_plain_size(
    const DatFileEntry& entry) const {
  // A compressed entry too short to hold the declared size reports its stored size, like a plain
  // one.
  if (!entry.is_compressed() || entry.size < LRS_DECLARED_SIZE_LENGTH) return entry.size;
  // Reads just the prefix that declares the size; nothing is decompressed.
  auto declared = read_file_data(entry.offset, LRS_DECLARED_SIZE_LENGTH);
  if (!declared) return std::unexpected(std::move(declared).error());
  // The dereference relies on the read having delivered the full prefix.
  return *utils::lrs_declared_size(*declared);
}

}  // namespace brackenmoor_dat
