// Reading the BOM store that holds a compiled catalogue; see bom_store.h.
#include "formats/catalog/bom_store.h"

#include <cstddef>
#include <unordered_set>

namespace feedsmith {
namespace {

constexpr std::string_view kMagic = "BOMStore";
constexpr std::uint64_t kHeaderLength = 32;
// Real catalogues use a few thousand slots; four million is far beyond any of
// them and still only 32 MiB of table.
constexpr std::uint64_t kMaxBlocks = std::uint64_t(1) << 22;
constexpr std::uint64_t kMaxVariablesLength = 1 << 20;

constexpr std::uint32_t kTreeMagic = 0x74726565;   // "tree"
constexpr std::uint32_t kTreeHeaderLength = 21;    // newer files append 8 bytes we do not need
constexpr std::uint32_t kMaxNodeLength = 1 << 20;  // nodes are 4096 bytes in practice
constexpr int kMaxTreeDepth = 32;
constexpr std::uint64_t kMaxTreeEntries = std::uint64_t(1) << 20;

struct Node {
  bool leaf = false;
  std::uint32_t forward = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;  // (value id, key id)
  std::uint32_t lastChild = 0;                                   // branches only
};

Node readNode(const BomStore& store, std::uint32_t id) {
  std::vector<std::uint8_t> bytes = readBomBlock(store, id, kMaxNodeLength);
  ByteReader r(bytes);
  Node node;
  std::uint16_t isLeaf = r.u16be();
  if (isLeaf > 1) throw FormatError("tree node of unknown kind");
  node.leaf = isLeaf == 1;
  std::uint16_t count = r.u16be();
  node.forward = r.u32be();
  r.skip(4);  // backward link
  // A branch holds one more child after its keyed entries.
  std::uint64_t needed = checkedAdd(checkedMul(count, 8), node.leaf ? 0 : 4);
  if (needed > r.remaining()) throw FormatError("tree node entries overrun the node");
  node.entries.reserve(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    std::uint32_t value = r.u32be();
    std::uint32_t key = r.u32be();
    node.entries.emplace_back(value, key);
  }
  if (!node.leaf) node.lastChild = r.u32be();
  return node;
}

}  // namespace

std::optional<BomStore> openBomStore(const ByteSource& source) {
  if (source.size() < kHeaderLength) return std::nullopt;
  std::vector<std::uint8_t> header = source.read(0, kHeaderLength);
  if (std::string_view(reinterpret_cast<const char*>(header.data()), kMagic.size()) != kMagic) return std::nullopt;
  ByteReader r(header);
  r.skip(16);  // magic, version, count of blocks in use (not reliable)
  std::uint32_t tableOffset = r.u32be();
  std::uint32_t tableLength = r.u32be();
  std::uint32_t variablesOffset = r.u32be();
  std::uint32_t variablesLength = r.u32be();

  BomStore store;
  store.source = &source;

  if (tableLength < 4) throw FormatError("block table too short");
  std::vector<std::uint8_t> countBytes = source.read(tableOffset, 4);
  std::uint64_t count = ByteReader(countBytes).u32be();
  if (count > (tableLength - 4) / 8 || count > kMaxBlocks) throw FormatError("block table count too large");
  std::vector<std::uint8_t> table = source.read(checkedAdd(tableOffset, 4), count * 8);
  ByteReader tr(table);
  store.blocks.resize(static_cast<std::size_t>(count));
  for (BomBlockRange& block : store.blocks) {
    block.offset = tr.u32be();
    block.length = tr.u32be();
  }

  if (variablesLength < 4 || variablesLength > kMaxVariablesLength) throw FormatError("bad variables table length");
  std::vector<std::uint8_t> variables = source.read(variablesOffset, variablesLength);
  ByteReader vr(variables);
  std::uint32_t variableCount = vr.u32be();
  // Each entry takes at least five bytes; a larger count cannot be real.
  if (variableCount > vr.remaining() / 5) throw FormatError("variables count too large");
  for (std::uint32_t i = 0; i < variableCount; ++i) {
    std::uint32_t block = vr.u32be();
    std::uint8_t nameLength = vr.u8();
    store.variables.emplace_back(std::string(vr.text(nameLength)), block);
  }
  return store;
}

std::optional<std::uint32_t> bomVariable(const BomStore& store, std::string_view name) {
  for (const auto& [variable, block] : store.variables)
    if (variable == name) return block;
  return std::nullopt;
}

std::uint32_t bomBlockLength(const BomStore& store, std::uint32_t id) {
  if (id == 0) throw FormatError("reference to the null block");
  if (id >= store.blocks.size()) throw FormatError("block id outside the block table");
  return store.blocks[id].length;
}

std::vector<std::uint8_t> readBomBlock(const BomStore& store, std::uint32_t id, std::uint32_t maxLength) {
  std::uint32_t length = bomBlockLength(store, id);
  if (length > maxLength) throw FormatError("block longer than expected");
  return store.source->read(store.blocks[id].offset, length);
}

std::vector<std::uint8_t> readBomBlockPrefix(const BomStore& store, std::uint32_t id, std::uint32_t length) {
  if (bomBlockLength(store, id) < length) throw FormatError("block shorter than expected");
  return store.source->read(store.blocks[id].offset, length);
}

void walkBomTree(const BomStore& store, std::uint32_t treeBlock,
                 const std::function<void(std::uint32_t keyBlock, std::uint32_t valueBlock)>& visit) {
  std::vector<std::uint8_t> header = readBomBlockPrefix(store, treeBlock, kTreeHeaderLength);
  ByteReader hr(header);
  if (hr.u32be() != kTreeMagic) throw FormatError("tree without its magic");
  hr.skip(4);  // version
  std::uint32_t id = hr.u32be();

  // Nodes are recognised by where they start, so two block ids naming the same
  // bytes cannot make a loop either.
  std::unordered_set<std::uint32_t> seen;
  auto enter = [&](std::uint32_t node) {
    std::uint32_t offset = store.blocks.at(node).offset;  // id checked by readNode first
    if (!seen.insert(offset).second) throw FormatError("tree links loop");
  };

  Node node = readNode(store, id);
  enter(id);
  for (int depth = 0; !node.leaf; ++depth) {
    if (depth >= kMaxTreeDepth) throw FormatError("tree too deep");
    // The leaves are linked, so the left-most one is all we need to reach.
    id = node.entries.empty() ? node.lastChild : node.entries.front().first;
    node = readNode(store, id);
    enter(id);
  }

  std::uint64_t emitted = 0;
  for (;;) {
    if (!node.leaf) throw FormatError("leaf links to a branch");
    emitted += node.entries.size();
    if (emitted > kMaxTreeEntries) throw FormatError("tree too large");
    for (const auto& [value, key] : node.entries) visit(key, value);
    if (node.forward == 0) break;
    id = node.forward;
    node = readNode(store, id);
    enter(id);
  }
}

}  // namespace feedsmith
