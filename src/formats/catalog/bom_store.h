// The BOM store: the block container that compiled asset catalogues live in.
//
// A BOM store is a file of numbered blocks (an index table of offset/length
// pairs), a table of named variables that each name one block, and B+ trees
// whose nodes and entries are blocks too. The container's own structures are
// big-endian; what the blocks hold is up to the format stored inside.
//
// Only the block table and the variables table are read when the store is
// opened; blocks are read from the source on demand. Every block id and range
// is checked, and tree walks are bounded, so damaged or hostile files end in a
// FormatError rather than a crash or a hang.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/byte_source.h"

namespace feedsmith {

struct BomBlockRange {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct BomStore {
  const ByteSource* source = nullptr;
  std::vector<BomBlockRange> blocks;                             // indexed by block id; id 0 is the null block
  std::vector<std::pair<std::string, std::uint32_t>> variables;  // name -> block id, in file order
};

// The store in `source`; nothing when the bytes do not start with the BOM store
// magic, FormatError when they do but the header or tables are damaged.
// `source` must outlive the store.
std::optional<BomStore> openBomStore(const ByteSource& source);

// The block id of the first variable named `name`, or nothing.
std::optional<std::uint32_t> bomVariable(const BomStore& store, std::string_view name);

// The length of block `id`; FormatError for id 0 or an id outside the table.
std::uint32_t bomBlockLength(const BomStore& store, std::uint32_t id);

// The bytes of block `id`, at most `maxLength` of them (FormatError when the
// block is longer, so a hostile length cannot make us allocate gigabytes).
std::vector<std::uint8_t> readBomBlock(const BomStore& store, std::uint32_t id, std::uint32_t maxLength);

// The first `length` bytes of block `id`; FormatError when the block is shorter.
std::vector<std::uint8_t> readBomBlockPrefix(const BomStore& store, std::uint32_t id, std::uint32_t length);

// Calls `visit(keyBlock, valueBlock)` for every leaf entry of the tree whose
// header is block `treeBlock`, in leaf order. Entries are block ids; the walk
// reads only the tree's nodes. FormatError on a damaged tree, including links
// that loop and trees deeper or larger than any real catalogue.
void walkBomTree(const BomStore& store, std::uint32_t treeBlock,
                 const std::function<void(std::uint32_t keyBlock, std::uint32_t valueBlock)>& visit);

}  // namespace feedsmith
