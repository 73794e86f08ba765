#include "model/folder_arrangement.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/progress.hpp"

namespace pellora {
namespace {

using ::testing::ElementsAre;

RecoveredEntry Row(std::string name, std::uint64_t self, std::uint64_t parent) {
  RecoveredEntry entry;
  entry.name = std::move(name);
  entry.self = self;
  entry.parent = parent;
  entry.time = 0;
  return entry;
}

// The tree as indented lines "title" per level, children in display order.
void Render(const ResultTree& tree, ItemId item, int depth, std::vector<std::string>& out) {
  out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + tree.Title(item));
  for (ItemId child : tree.Children(item)) Render(tree, child, depth + 1, out);
}

std::vector<std::string> Render(const ResultTree& tree) {
  std::vector<std::string> out;
  for (ItemId top : tree.TopLevel()) Render(tree, top, 0, out);
  return out;
}

TEST(AddFolderNode, RootDedupeRefusalAndUniqueNames) {
  RecoveredResults results;
  const ItemId dcim = results.AddFolderNode(kNoItem, "DCIM", 3, 0, 0, 0, false, 0);
  EXPECT_EQ(results.tree.Title(results.tree.FirstItem()), "Root");
  EXPECT_TRUE(results.tree.Expanded(results.tree.FirstItem()));
  EXPECT_EQ(results.AddFolderNode(kNoItem, "Another name", 3, 0, 0, 0, false, 0), dcim);  // same Self
  results.AddFolderNode(kNoItem, "DCIM", 9, 0, 0, 0, false, 0);
  results.AddFolderNode(kNoItem, "DCIM", 10, 0, 0, 0, false, 0);
  EXPECT_EQ(results.AddFolderNode(kNoItem, "ZYD_Miscellaneous", 11, 0, 0, 0, false, 0), kNoItem);
  EXPECT_NE(results.AddFolderNode(kNoItem, "ZYD_Miscellaneous", kMiscellaneousSelf, 0, 0, 0, false, 0), kNoItem);
  EXPECT_THAT(Render(results.tree), ElementsAre("Root", "  DCIM", "  DCIM (1)", "  DCIM (2)", "  ZYD_Miscellaneous"));
  EXPECT_EQ(results.nodes.Size(), 4u);
  EXPECT_EQ(results.nodes[1].name, "DCIM (1)");

  // A loaded log places names and Selfs as they were stored.
  results.loading_log = true;
  results.AddFolderNode(kNoItem, "DCIM", 3, 0, 0, 0, false, 0);
  results.AddFolderNode(kNoItem, "ZYD_Miscellaneous", 12, 0, 0, 0, false, 0);
  EXPECT_EQ(results.nodes.Size(), 6u);
  EXPECT_EQ(results.nodes[4].name, "DCIM");
}

TEST(ArrangeFolders, LevelByLevelWithOrphansUnderMiscellaneous) {
  RecoveredResults results;
  results.directory.Add(MiscellaneousEntry(0));
  results.directory.Add(Row("PHOTOS", 20, 3));
  results.directory.Add(Row("", 30, 20));      // unnamed: DIR1
  results.directory.Add(Row("LOST", 40, 77));  // parent 77 is never placed
  results.directory.Add(Row("DCIM", 3, 0));
  results.directory.Add(Row("DEEPER", 50, 30));
  results.directory.Add(Row("", 60, 40));  // unnamed child of an orphan: DIR2
  results.root_entries.push_back({99, "OLDROOT", 1, 2, 8200, false});
  results.directory.SortByParent();

  std::vector<std::string> named;
  ProgressBar progress;
  ArrangeFolders(
      results, &progress, [&](FolderNode& node) { named.push_back(node.name); }, false);

  EXPECT_THAT(Render(results.tree), ElementsAre("Root", "  DCIM", "    PHOTOS", "      DIR1", "        DEEPER",
                                                "  ZYD_Miscellaneous", "    LOST", "      DIR2", "    OLDROOT"));
  EXPECT_EQ(results.directory.Size(), 0u);
  EXPECT_TRUE(results.root_entries.empty());
  EXPECT_TRUE(results.nodes.ByName("OLDROOT")->deleted);
  // Directories are read for names where a child still has a made-up name.
  EXPECT_THAT(named, ElementsAre("PHOTOS", "LOST"));  // and LOST keeps its own subfolder
  for (const FolderNode& node : results.nodes)
    EXPECT_EQ(node.children_read, !results.tree.Children(node.tree_item).empty() || node.name.starts_with("DIR"))
        << node.name;
}

// A chain of folders deeper than the tree may go (and a recovery log can hold): each folder past
// the limit starts a branch of its own under the miscellaneous folder, as a lost folder would, and
// its subfolders follow it there. Every folder is placed, none deeper than the limit. The same holds
// without a miscellaneous folder of the search's own (exFAT's trees): one is made.
TEST(ArrangeFolders, FoldersDeeperThanTheLimitStartBranchesUnderMiscellaneous) {
  const std::uint64_t chain = 2 * kMaxFolderDepth + 10;
  RecoveredResults results;
  results.directory.Add(MiscellaneousEntry(0));
  for (std::uint64_t k = 0; k < chain; ++k) results.directory.Add(Row("D", 100 + k, k == 0 ? 0 : 99 + k));
  results.directory.SortByParent();
  ArrangeFolders(results, nullptr, {}, false);
  EXPECT_EQ(results.nodes.Size(), chain + 1);
  std::size_t deepest = 0;
  std::vector<std::size_t> branch_tops;  // where a branch under the miscellaneous folder begins
  const ItemId misc = results.MiscellaneousItem();
  for (const FolderNode& node : results.nodes) {
    deepest = std::max(deepest, results.tree.Depth(node.tree_item));
    if (node.self != kMiscellaneousSelf && results.tree.Parent(node.tree_item) == misc)
      branch_tops.push_back(node.self - 100);
  }
  EXPECT_EQ(deepest, kMaxFolderDepth);
  EXPECT_THAT(branch_tops, ElementsAre(kMaxFolderDepth, 2 * kMaxFolderDepth - 1));
  EXPECT_EQ(results.tree.Children(results.tree.FirstItem()).size(), 2u);  // the chain's top and misc

  RecoveredResults exfat;
  ItemId parent = kNoItem;
  for (std::uint64_t k = 0; k <= kMaxFolderDepth; ++k) {
    FolderNode node;
    node.name = "E";
    node.self = k;
    parent = exfat.AddFolderItem(parent, std::move(node));
  }
  EXPECT_EQ(exfat.tree.Parent(parent), exfat.MiscellaneousItem());
  EXPECT_EQ(exfat.tree.Depth(exfat.MiscellaneousItem()), 1u);
}

TEST(ArrangeFolders, UnnamedCounterStartsAgainWithEachSearch) {
  RecoveredResults results;
  for (int search = 0; search < 2; ++search) {
    results.Clear();
    results.directory.Add(MiscellaneousEntry(0));
    results.directory.Add(Row("", 5, 0));
    results.directory.Add(Row("", 6, 0));
    results.directory.SortByParent();
    ArrangeFolders(results, nullptr, {}, false);
    EXPECT_TRUE(results.nodes.ByName("DIR1") != nullptr);
    EXPECT_TRUE(results.nodes.ByName("DIR2") != nullptr);
    EXPECT_TRUE(results.nodes.ByName("DIR3") == nullptr);
  }
}

TEST(ArrangeNtfsFolders, RootIsRecordFiveAndOrphansGoToMiscellaneous) {
  RecoveredResults results;
  RecoveredEntry misc = MiscellaneousEntry(0);
  misc.parent = kNtfsRootRecord;
  results.directory.Add(misc);
  results.directory.Add(Row("Photos", 40, 5));
  results.directory.Add(Row("2026", 41, 40));
  results.directory.Add(Row("Orphan", 42, 999));
  results.directory.SortByParent();
  ArrangeNtfsFolders(results, nullptr, false);
  EXPECT_THAT(Render(results.tree), ElementsAre("Root", "  Photos", "    2026", "  ZYD_Miscellaneous", "    Orphan"));
}

TEST(ArrangeFolders, HundredThousandFoldersInOneFolder) {
  // A wide folder must not make placing siblings quadratic; this finishes in well under a second.
  RecoveredResults results;
  results.directory.Add(MiscellaneousEntry(0));
  results.directory.Add(Row("BIG", 2, 0));
  for (std::uint64_t self = 3; self < 100'003; ++self) results.directory.Add(Row("SAME", self, 2));
  results.directory.SortByParent();
  ArrangeFolders(results, nullptr, {}, false);
  const FolderNode* big = results.nodes.ByName("BIG");
  ASSERT_NE(big, nullptr);
  const auto& children = results.tree.Children(big->tree_item);
  ASSERT_EQ(children.size(), 100'000u);
  EXPECT_EQ(results.tree.Title(children.back()), "SAME (99999)");
}

}  // namespace
}  // namespace pellora
