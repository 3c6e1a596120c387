#include <brackenmoor_dat/brackenmoor_dat.hpp>

#include <algorithm>
#include <array>
#include <new>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/record_reader.hpp>

namespace brackenmoor_dat {
namespace {

// Length of the link at the start of every block.
constexpr std::uint32_t BLOCK_LINK_SIZE = 4;

// A sound directory stores each node once, in at least NODE_SIZE bytes, so a
// file of L bytes holds at most L / NODE_SIZE + 1 nodes. A walk may meet a node
// more than once (two branches to one subtree), so it is allowed twice that
// many node visits; beyond that the directory fans out without bound.
std::uint64_t directory_visit_limit(std::uint64_t file_length) noexcept {
  return (file_length / NODE_SIZE + 1) * 2;
}

// Constant-memory cycle detection over a sequence of block offsets (Brent's
// method): a saved offset that is compared with every later one and moved
// forward after runs of doubling length.
class CycleDetector {
 public:
  explicit CycleDetector(std::uint32_t start) noexcept : saved_(start) {}

  // Records the next offset of the walk; true when the walk has returned to an
  // offset it had already visited.
  bool revisits(std::uint32_t offset) noexcept {
    if (offset == saved_) return true;
    if (++steps_ == run_length_) {
      saved_ = offset;
      steps_ = 0;
      run_length_ *= 2;
    }
    return false;
  }

 private:
  std::uint32_t saved_;
  std::uint64_t steps_ = 0;
  std::uint64_t run_length_ = 1;
};

DatError allocation_failure(std::string_view what) {
  return DatError::Other{fmt::format("could not allocate memory for {}", what)};
}

// A non-leaf node on the path from the root, with the next branch slot to visit.
struct PathNode {
  std::uint32_t offset;
  std::array<std::uint32_t, BRANCH_SLOT_COUNT> branches;
  std::size_t next_slot;
  std::size_t last_slot;
};

}  // namespace

DatDatabase::DatDatabase(DatHeader header, ReadOnlyFile file, std::uint64_t file_length) noexcept
    : header_(std::move(header)), file_(std::move(file)), file_length_(file_length) {}

std::expected<DatDatabase, DatError> DatDatabase::open(const std::filesystem::path& path) {
  try {
    auto file = ReadOnlyFile::open(path);
    if (!file) return std::unexpected(DatError::PathError{path, std::move(file).error()});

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

    DatDatabase database(*header, std::move(*file), *length);
    if (auto loaded = database.read_directory(); !loaded) {
      return std::unexpected(std::move(loaded).error());
    }
    return database;
  } catch (const std::bad_alloc&) {
    return std::unexpected(allocation_failure(
        fmt::format("the directory of the archive at {}", path.string())));
  }
}

std::expected<void, DatError> DatDatabase::read_directory() {
  if (header_.root_offset == 0) return {};

  // Depth first, a node's entries before its children, children in slot
  // order; an explicit stack keeps a deep tree off the call stack.
  const std::uint64_t visit_limit = directory_visit_limit(file_length_);
  std::uint64_t visits = 0;
  std::vector<PathNode> path;
  std::unordered_set<std::uint32_t> offsets_on_path;

  const auto visit = [&](std::uint32_t offset) -> std::expected<void, DatError> {
    if (++visits > visit_limit) {
      return std::unexpected(DatError::Corruption{fmt::format(
          "directory walk reaches node at offset {} after {} node visits, more than an archive "
          "of {} bytes can hold",
          offset, visit_limit, file_length_)});
    }
    auto node = read_node(offset);
    if (!node) return std::unexpected(std::move(node).error());
    if (node->is_leaf()) return {};
    const std::size_t last_slot =
        std::min<std::size_t>(node->entry_count, BRANCH_SLOT_COUNT - 1);
    path.push_back(PathNode{offset, node->branches, 0, last_slot});
    offsets_on_path.insert(offset);
    return {};
  };

  if (auto root = visit(header_.root_offset); !root) return root;
  while (!path.empty()) {
    PathNode& node = path.back();
    while (node.next_slot <= node.last_slot && node.branches[node.next_slot] == 0) {
      ++node.next_slot;
    }
    if (node.next_slot > node.last_slot) {
      offsets_on_path.erase(node.offset);
      path.pop_back();
      continue;
    }
    const std::size_t slot = node.next_slot++;
    const std::uint32_t child = node.branches[slot];
    if (offsets_on_path.contains(child)) {
      return std::unexpected(DatError::Corruption{fmt::format(
          "directory loop: branch slot {} of the node at offset {} leads back to the node at "
          "offset {}",
          slot, node.offset, child)});
    }
    if (auto visited = visit(child); !visited) return visited;
  }
  return {};
}

std::expected<DirectoryNode, DatError> DatDatabase::read_node(std::uint32_t offset) {
  auto bytes = gather_chain(offset, NODE_SIZE);
  if (!bytes) return std::unexpected(std::move(bytes).error());
  auto node = decode_directory_node(std::span<const std::uint8_t, NODE_SIZE>(bytes->data(), NODE_SIZE));
  if (!node) return std::unexpected(std::move(node).error());
  for (std::uint32_t index = 0; index < node->entry_count; ++index) {
    entries_.insert_or_assign(node->entry_slots[index]);
  }
  return node;
}

std::expected<std::vector<std::uint8_t>, DatError> DatDatabase::get_file(std::uint32_t id) const {
  return fetch_file(id, false);
}

std::expected<std::vector<std::uint8_t>, DatError> DatDatabase::get_file_checked(
    std::uint32_t id) const {
  return fetch_file(id, true);
}

std::expected<std::vector<std::uint8_t>, DatError> DatDatabase::fetch_file(std::uint32_t id,
                                                                           bool checked) const {
  const DatFileEntry* entry = entries_.find(id);
  if (entry == nullptr) return std::unexpected(DatError::NotFound{id});
  auto stored = read_file_data(entry->offset, entry->size);
  if (!stored || !entry->is_compressed()) return stored;
  try {
    if (checked) return utils::decompress_lrs_checked(id, *stored);
    return utils::decompress_lrs(*stored);
  } catch (const std::bad_alloc&) {
    return std::unexpected(allocation_failure(fmt::format("the decompressed file {:08X}", id)));
  }
}

std::expected<std::vector<std::uint8_t>, DatError> DatDatabase::read_file_data(
    std::uint32_t offset, std::uint32_t size) const {
  try {
    return gather_chain(offset, size);
  } catch (const std::bad_alloc&) {
    return std::unexpected(allocation_failure(
        fmt::format("{} bytes of the block chain at offset {}", size, offset)));
  }
}

std::expected<std::vector<std::uint8_t>, DatError> DatDatabase::gather_chain(
    std::uint32_t offset, std::uint32_t size) const {
  if (size == 0) return std::vector<std::uint8_t>{};
  // More bytes than the file holds could only come from reading blocks again;
  // refuse before allocating, as the read would end the same way.
  if (size > file_length_) return std::unexpected(IoError::fill_whole_buffer());

  std::vector<std::uint8_t> buffer(size);
  const std::span<std::uint8_t> output(buffer);
  const std::uint32_t payload = header_.block_size - BLOCK_LINK_SIZE;
  std::uint32_t remaining = size;
  std::uint32_t written = 0;
  std::uint32_t block = offset;
  CycleDetector cycle(offset);

  while (true) {
    std::array<std::uint8_t, BLOCK_LINK_SIZE> link_bytes{};
    if (auto read = file_.read_exact_at(block, link_bytes); !read) {
      return std::unexpected(std::move(read).error());
    }
    const std::uint32_t link = decode_fixed32(link_bytes);
    const std::uint32_t data_offset = block + BLOCK_LINK_SIZE;  // wraps like the stored offsets

    if (link == 0) {
      // The last block supplies everything still missing, read past its end if need be.
      if (auto read = file_.read_exact_at(data_offset, output.subspan(written)); !read) {
        return std::unexpected(std::move(read).error());
      }
      return buffer;
    }

    const std::uint32_t chunk = std::min(remaining, payload);
    if (payload != 0) {
      if (auto read = file_.read_exact_at(data_offset, output.subspan(written, chunk)); !read) {
        return std::unexpected(std::move(read).error());
      }
    }
    written += chunk;
    remaining -= chunk;
    if (remaining == 0) return buffer;

    // With an empty payload nothing advances until a last block: a chain that
    // loops before reaching one would never end.
    if (payload == 0 && cycle.revisits(link)) {
      return std::unexpected(DatError::Corruption{fmt::format(
          "block chain starting at offset {} loops back to the block at offset {} before its "
          "last block (block size {})",
          offset, link, header_.block_size)});
    }
    block = link;
  }
}

}  // namespace brackenmoor_dat
