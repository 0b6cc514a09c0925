// The block container: every tree entry is reached once, and damaged links end the walk with an error.
#include "formats/catalog/bom_store.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "fixtures/asset_catalog_builder.h"

namespace feedsmith {
namespace {

using testing::BomDescription;
using testing::BomTreeDescription;
using testing::BuiltBom;
using testing::getBE32;
using testing::putBE32;

Bytes bytesOf(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// Numbers the entries so that a walk's order can be checked by name. treeOf(7, 2) holds key0 to
// key6, which fill four leaves of 2, 2, 2 and 1 entries.
BomTreeDescription treeOf(std::size_t entries, std::size_t leafCapacity) {
  BomTreeDescription tree;
  tree.leafCapacity = leafCapacity;
  for (std::size_t i = 0; i < entries; ++i)
    tree.entries.push_back({"key" + std::to_string(i), "value" + std::to_string(i)});
  return tree;
}

// The keys of every entry of tree `name`, read back as text.
std::vector<std::string> walkKeys(const std::string& bytes, const std::string& name) {
  MemoryByteSource source(bytesOf(bytes));
  std::optional<BomStore> store = openBomStore(source);
  // A plain runtime_error, not a FormatError, so a test that expects damage to be refused cannot
  // pass just because the bytes were not taken for a store.
  if (!store) throw std::runtime_error("not a BOM store");
  std::vector<std::string> keys;
  // The variable is dereferenced without a check, so `name` must be one that the description put
  // in the store.
  walkBomTree(*store, *bomVariable(*store, name), [&](std::uint32_t key, std::uint32_t value) {
    std::vector<std::uint8_t> k = readBomBlock(*store, key, 64);
    keys.emplace_back(k.begin(), k.end());
    // The value's bytes are dropped. The read is there so that a value block that cannot be read
    // fails the walk as a bad key does.
    readBomBlock(*store, value, 64);
  });
  return keys;
}

TEST(BomStore, WalksEveryEntryOfEveryLeafInOrder) {
  // The pairs cover an empty tree, one leaf filled exactly to 510, a part-filled last leaf (7 by
  // 2), leaves that are all full (9 by 3) and one entry per leaf.
  const struct {
    std::size_t entries, leafCapacity;
  } cases[] = {{0, 256}, {1, 256}, {510, 510}, {7, 2}, {9, 3}, {3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries, " + std::to_string(c.leafCapacity) + " per leaf");
    BomDescription description;
    description.trees = {{"T", treeOf(c.entries, c.leafCapacity)}};
    std::vector<std::string> expected;
    for (const auto& entry : description.trees[0].second.entries) expected.push_back(entry.key);
    // Comparing whole vectors catches a skipped entry, a repeated one and a wrong order alike.
    EXPECT_EQ(walkKeys(testing::buildBomStore(description).bytes, "T"), expected);
  }
}

TEST(BomStore, FindsVariablesByTheirFirstName) {
  BomDescription description;
  // Two variables share the name A, and the contents differ so that the test can tell which one
  // was found.
  description.blocks = {{"A", "first"}, {"B", "other"}, {"A", "second"}};
  BuiltBom built = testing::buildBomStore(description);
  MemoryByteSource source(bytesOf(built.bytes));
  std::optional<BomStore> store = openBomStore(source);
  ASSERT_TRUE(store);
  ASSERT_TRUE(bomVariable(*store, "A"));
  std::vector<std::uint8_t> a = readBomBlock(*store, *bomVariable(*store, "A"), 64);
  EXPECT_EQ(std::string(a.begin(), a.end()), "first");
  // An unknown name gives an empty result instead of an error, and case counts: "a" is not "A".
  EXPECT_FALSE(bomVariable(*store, "C"));
  EXPECT_FALSE(bomVariable(*store, "a"));
  // Id 0 is the null block and 100000 lies past the table. Both are errors, unlike an unknown
  // name.
  EXPECT_THROW(readBomBlock(*store, 0, 64), FormatError);
  EXPECT_THROW(readBomBlock(*store, 100000, 64), FormatError);
  EXPECT_THROW(readBomBlock(*store, *bomVariable(*store, "A"), 4), FormatError);  // longer than allowed
}

TEST(BomStore, RefusesDamagedContainersAndTrees) {
  using Damage = std::function<void(BuiltBom&)>;
  // at() throws when the leaf does not exist, so a case cannot quietly patch some other place.
  auto leaf = [](BuiltBom& b, std::size_t i) { return b.trees["T"].leaves.at(i); };
  // The offset of a block's contents. Cases that go through slotOffset change the block's table
  // entry instead: its address at +0, its length at +4.
  auto nodeAt = [](BuiltBom& b, std::uint32_t id) { return b.blockOffset(id); };
  // In a leaf, the field at +4 links to the next leaf. A branch has a 12-byte header, then 8 bytes
  // for each child but the last, then the last child's id, so 12 + 8 * 3 cuts off the fourth
  // child.
  const struct {
    const char* what;
    Damage damage;
  } cases[] = {
      {"a leaf linking to itself", [&](BuiltBom& b) { putBE32(b.bytes, nodeAt(b, leaf(b, 1)) + 4, leaf(b, 1)); }},
      {"the last leaf linking back to the first",
       [&](BuiltBom& b) { putBE32(b.bytes, nodeAt(b, leaf(b, 3)) + 4, leaf(b, 0)); }},
      {"a leaf linking to the branch above it",
       [&](BuiltBom& b) { putBE32(b.bytes, nodeAt(b, leaf(b, 3)) + 4, b.trees["T"].root); }},
      {"a branch whose first child is itself",
       [&](BuiltBom& b) { putBE32(b.bytes, nodeAt(b, b.trees["T"].root) + 12, b.trees["T"].root); }},
      {"a link to another block id naming the same bytes",
       [&](BuiltBom& b) {
         // An unused slot made to alias the first leaf.
         std::uint32_t alias = std::uint32_t(b.blocks.size());
         // The slot gets the first leaf's address and length, so one node can be reached under two
         // ids.
         putBE32(b.bytes, b.slotOffset(alias), b.blocks[leaf(b, 0)].first);
         putBE32(b.bytes, b.slotOffset(alias) + 4, b.blocks[leaf(b, 0)].second);
         // The walk now comes back to the first leaf's bytes under an id it has not met before.
         putBE32(b.bytes, nodeAt(b, leaf(b, 3)) + 4, alias);
       }},
      {"a link past the block table", [&](BuiltBom& b) { putBE32(b.bytes, nodeAt(b, leaf(b, 2)) + 4, 0xFFFFFF); }},
      {"a node whose entries overrun it",
       [&](BuiltBom& b) {
         // Bytes 2 and 3 hold the entry count, high byte first. Both at 0xff claim 65535 entries
         // in a leaf that has two.
         b.bytes[nodeAt(b, leaf(b, 0)) + 2] = '\xff';
         b.bytes[nodeAt(b, leaf(b, 0)) + 3] = '\xff';
       }},
      {"a branch without room for its last child",
       [&](BuiltBom& b) { putBE32(b.bytes, b.slotOffset(b.trees["T"].root) + 4, 12 + 8 * 3); }},
      {"a node shorter than its header", [&](BuiltBom& b) { putBE32(b.bytes, b.slotOffset(leaf(b, 2)) + 4, 11); }},
      {"a node of unknown kind", [&](BuiltBom& b) { b.bytes[nodeAt(b, leaf(b, 0)) + 1] = 7; }},
      {"a tree header without its magic", [&](BuiltBom& b) { b.bytes[nodeAt(b, b.trees["T"].header)] = 'X'; }},
      {"a tree header cut short", [&](BuiltBom& b) { putBE32(b.bytes, b.slotOffset(b.trees["T"].header) + 4, 20); }},
      {"a tree rooted in the null block",
       [&](BuiltBom& b) { putBE32(b.bytes, nodeAt(b, b.trees["T"].header) + 8, 0); }},
      {"a node block outside the file",
       [&](BuiltBom& b) { putBE32(b.bytes, b.slotOffset(leaf(b, 1)), std::uint32_t(b.bytes.size())); }},
  };
  BomDescription description;
  description.trees = {{"T", treeOf(7, 2)}};  // four leaves under one branch
  // The cases name leaves 0 to 3 and a branch with four children. With any other shape they would
  // damage something else than they say.
  ASSERT_EQ(testing::buildBomStore(description).trees["T"].leaves.size(), 4u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built afresh for each case, so that one case's damage does not carry over into the next.
    BuiltBom built = testing::buildBomStore(description);
    c.damage(built);
    EXPECT_THROW(walkKeys(built.bytes, "T"), FormatError);
  }
}

TEST(BomStore, FollowsBranchChainsOnlySoDeep) {
  // Plain blocks get ids 1, 2, ... in order, so a chain of branches that each
  // hold only their trailing child can be laid out before the tree it leads to.
  auto chained = [](std::uint32_t depth) {
    BomDescription description;
    // With depth 5 the branches are blocks 1 to 5, the header 6, the key 7, the value 8 and the
    // leaf 9.
    const std::uint32_t leafId = depth + 4;  // tree header, key, value, then the leaf
    for (std::uint32_t i = 1; i <= depth; ++i) {
      // Twelve zero bytes make a branch header with an entry count of 0, so the trailing child's
      // id follows directly at offset 12.
      std::string node(12, '\0');
      testing::appendBE32(node, i < depth ? i + 1 : leafId);
      description.blocks.emplace_back("branch" + std::to_string(i), node);
    }
    // One entry fits in one leaf, so the builder adds no branch of its own and the depth is
    // exactly the one asked for.
    description.trees = {{"T", treeOf(1, 256)}};
    BuiltBom built = testing::buildBomStore(description);
    // A logic_error is not a FormatError, so wrong numbering fails the deep case below instead of
    // seeming to pass it.
    if (built.trees["T"].leaves.at(0) != leafId) throw std::logic_error("builder numbering changed");
    // Offset 8 of the tree header holds the root's id. Pointing it at block 1 puts the whole chain
    // above the leaf.
    putBE32(built.bytes, built.blockOffset(built.trees["T"].header) + 8, 1);
    return built.bytes;
  };
  EXPECT_EQ(walkKeys(chained(5), "T"), std::vector<std::string>{"key0"});
  // The limit lies somewhere between 5 and 40 branches; these two checks do not pin it down
  // further.
  EXPECT_THROW(walkKeys(chained(40), "T"), FormatError);
}

TEST(BomStore, TellsOtherBytesFromADamagedStore) {
  // The second string has the magic but nothing after it. Without a full header the bytes count as
  // another format, not as a damaged store.
  const std::string text = "just some text, long enough for a header......", magicOnly = "BOMStore";
  MemoryByteSource textSource(bytesOf(text));
  EXPECT_FALSE(openBomStore(textSource));
  MemoryByteSource magicOnlySource(bytesOf(magicOnly));
  EXPECT_FALSE(openBomStore(magicOnlySource));

  BomDescription description;
  description.blocks = {{"A", "x"}};
  const BuiltBom built = testing::buildBomStore(description);
  // The header holds the block table's offset at 16, its length at 20 and the variables' offset at
  // 24. They are read from the intact bytes because the cases below patch the places they point
  // to.
  const std::uint32_t tableOffset = getBE32(built.bytes, 16), variablesOffset = getBE32(built.bytes, 24);
  using Damage = std::function<void(std::string&)>;
  // The table starts with a 4-byte count, so a length of 3 cannot hold even that, and 12 leaves
  // room for one 8-byte slot. Offset 0xFFFFFFFE plus the length passes 32 bits and would wrap to a
  // small, plausible end. In the variables, the first name's length byte follows the count and a
  // block id, at +8; 0x7f claims 127 characters.
  const struct {
    const char* what;
    Damage damage;
  } cases[] = {
      {"block table past the end", [&](std::string& b) { putBE32(b, 16, std::uint32_t(b.size())); }},
      {"block table too short for its count", [&](std::string& b) { putBE32(b, 20, 12); }},
      {"block table too short for a count", [&](std::string& b) { putBE32(b, 20, 3); }},
      {"block count beyond the table", [&](std::string& b) { putBE32(b, tableOffset, 0x10000000); }},
      {"block table range overflowing", [&](std::string& b) { putBE32(b, 16, 0xFFFFFFFE); }},
      {"variables past the end", [&](std::string& b) { putBE32(b, 24, std::uint32_t(b.size()) - 2); }},
      {"variables count beyond the table", [&](std::string& b) { putBE32(b, variablesOffset, 1000); }},
      {"variable name running past the table", [&](std::string& b) { b[variablesOffset + 8] = '\x7f'; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = built.bytes;
    c.damage(bytes);
    MemoryByteSource source(bytesOf(bytes));
    // Opening alone must fail here; no variable is looked up and no tree is walked.
    EXPECT_THROW(openBomStore(source), FormatError);
  }
}

}  // namespace
}  // namespace feedsmith
