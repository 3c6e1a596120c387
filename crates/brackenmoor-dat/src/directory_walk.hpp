// The directory walk of opening: from the root node, depth first, a node's
// entries before its children, children in slot order, every entry into the
// file index, the entry met last staying for an id met more than once.
//
// The walk reads each distinct node once. A node that two branches reach
// without a loop is not walked again: its subtree would give the same entries,
// and which of them stay is settled afterwards by a walk in reverse order over
// the nodes already read. Time and memory are bounded by the distinct nodes,
// however often the branches lead to them.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/entries.hpp>
#include <brackenmoor_dat/error.hpp>

namespace brackenmoor_dat {

// Where the walk gets the bytes of the nodes it reaches.
class DirectoryNodeSource {
 public:
  virtual ~DirectoryNodeSource() = default;

  // Fills `into` with the NODE_SIZE bytes of the node whose block chain starts
  // at `offset`, or fails with the error of reading that chain (Io,
  // Corruption, Other). Called at most once per offset.
  virtual std::expected<void, DatError> read_node(std::uint32_t offset,
                                                  std::span<std::uint8_t, NODE_SIZE> into) = 0;
};

// The file index of the directory whose root node is at `root_offset` (0: no
// directory, an empty index), its nodes read from `source`. The result is
// that of the full walk, which loads a node again each time a branch leads to
// it: the same entries, in the order their ids are first met, the same entry
// kept for each id, and on failure the first error that walk meets:
// - the error of reading a node's chain, unchanged;
// - BinRead on `bit_flags` of entry 61 for a node whose entry count is 62 or more;
// - Corruption "directory loop: ..." for a branch back to a node on the path
//   from the root, naming the slot, its node and the node it leads to;
// - Corruption when the walk meets more distinct nodes than a file of
//   `file_length` bytes can hold: a sound directory stores each node once, in
//   at least NODE_SIZE bytes, so it has at most file_length / NODE_SIZE + 1;
//   twice that many are allowed, for nodes that share blocks.
// Throws std::bad_alloc when memory runs out.
std::expected<Entries, DatError> load_directory(std::uint32_t root_offset,
                                                std::uint64_t file_length,
                                                DirectoryNodeSource& source);

}  // namespace brackenmoor_dat
