/*
 * Keeps the result tree and its folder nodes in step: each folder placed gets a tree item, titled
 * uniquely among its siblings, and a node appended to the list. During a search (loading_log
 * false), tree_item_map_ maps each (Self, partition start) to its item, so a folder found twice is
 * placed once. While a log loads, titles are taken as stored and the map is left alone. "Root" is
 * made on demand as a top-level item, and the miscellaneous folder is found again by its node's
 * name.
 */
#include "model/recovered_results.hpp"

namespace pellora {

void RecoveredResults::Clear() {
  tree.Clear();
  nodes.Clear();
  directory.Clear();
  root_entries.clear();
  continuations.Clear();
  ntfs_files.Clear();
  tree_item_map_.clear();
  unnamed_count_ = 0;
  loading_log = false;
}

ItemId RecoveredResults::RootItem() {
  // "Root" counts as present only when the first top-level item bears its title; otherwise a new
  // top-level item is inserted and expanded.
  if (tree.Empty() || tree.Title(tree.FirstItem()) != kRootTitle) {
    const ItemId root = tree.Insert(kNoItem, std::string(kRootTitle), kRootImage);
    tree.SetExpanded(root, true);
    return root;
  }
  return tree.FirstItem();
}

ItemId RecoveredResults::AddFolderNode(ItemId parent_item, const std::string& name, std::uint64_t self,
                                       std::uint64_t date, std::uint64_t time, std::uint64_t parent, bool deleted,
                                       std::uint64_t partition_start) {
  const bool searching = !loading_log;
  // Refused so that no other node can take the miscellaneous folder's name, which
  // MiscellaneousItem looks up by name.
  if (searching && name == kMiscellaneousName && self != kMiscellaneousSelf) return kNoItem;
  // A missing, unknown or stale parent item falls back to "Root".
  if (parent_item == kNoItem || tree.Empty() || !tree.Contains(parent_item)) parent_item = RootItem();
  if (searching) {
    // For a Self already placed, the earlier item is returned and this call's name, parent item
    // and dates are dropped.
    if (const auto placed = tree_item_map_.find({self, partition_start}); placed != tree_item_map_.end())
      return placed->second;
  }
  const ItemId item =
      AddFolderItem(parent_item, {name, kNoItem, self, parent, date, time, false, deleted, partition_start, {}});
  if (searching) tree_item_map_.emplace(PlacedKey{self, partition_start}, item);
  return item;
}

ItemId RecoveredResults::AddFolderItem(ItemId parent_item, FolderNode node) {
  if (parent_item == kNoItem || tree.Empty() || !tree.Contains(parent_item)) parent_item = RootItem();
  // A folder deeper than the tree may go starts a branch of its own among the lost folders; its
  // children follow it there.
  if (tree.Depth(parent_item) >= kMaxFolderDepth) parent_item = MiscellaneousFolder();
  // While searching, the node keeps the title actually shown, e.g. "DIR1 (1)", so its name and its
  // tree title agree.
  node.name = loading_log ? node.name : tree.UniqueChildTitle(parent_item, node.name);
  node.tree_item = tree.Insert(parent_item, node.name, kFolderImage);
  const ItemId item = node.tree_item;
  nodes.Append(std::move(node));
  // Two items means the top item plus this first folder: the top item is expanded so the new
  // folder shows.
  if (tree.Size() == 2) tree.SetExpanded(tree.FirstItem(), true);
  return item;
}

void RecoveredResults::RenameFolder(FolderNode& node, const std::string& name) {
  node.name = name;
  // SetTitle also moves the sibling title count, so later unique titles see the new name.
  tree.SetTitle(node.tree_item, name);
}

ItemId RecoveredResults::MiscellaneousFolder() {
  if (const ItemId misc = MiscellaneousItem(); misc != kNoItem) return misc;
  // Placed as an ordinary folder node with kMiscellaneousSelf, zero dates and partition 0, so a
  // search's later lookups find it.
  return AddFolderNode(RootItem(), std::string(kMiscellaneousName), kMiscellaneousSelf, 0, 0, 0, false, 0);
}

ItemId RecoveredResults::MiscellaneousItem() const {
  const FolderNode* misc = nodes.ByName(kMiscellaneousName);
  return misc == nullptr ? kNoItem : misc->tree_item;
}

// Empty after ClearTreeItemMap or Clear, and not filled while a log loads: kNoItem then.
ItemId RecoveredResults::PlacedItem(std::uint64_t self, std::uint64_t partition_start) const {
  const auto placed = tree_item_map_.find({self, partition_start});
  return placed == tree_item_map_.end() ? kNoItem : placed->second;
}

}  // namespace pellora
