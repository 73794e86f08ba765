#pragma once

#include <functional>

#include "model/result_tree.hpp"
#include "save/save_run.hpp"

namespace pellora {

// What a walk over the ticked result tree does at each item: the save writes, the count counts.
struct CheckedTreeVisit {
  std::function<void(ItemId)> partly_checked;
  // Returns whether the walk goes on into the folder's subfolders.
  std::function<bool(ItemId)> checked;
  std::function<void()> root_files;  // "Root" itself is ticked: after all its folders
};

// Walks the result tree from "Root" as saving goes: depth first, each folder before its
// subfolders, siblings in display order; until the run is stopped.
void WalkCheckedTree(SaveRun& run, const CheckedTreeVisit& visit);

// Every folder item of a subtree, the item itself first, in the same order; visit returns whether
// to go on into the item's subfolders.
void ForEachInSubtree(const ResultTree& tree, ItemId item, const std::function<bool(ItemId)>& visit);

// Saves one folder of the result tree as a ticked folder: its destination folder (the base + its
// path in the tree) is made, then its own files are saved by its file system's saver, on the
// partition they lie on. False when the folder could not be made: nothing below it can be, and it
// stands for all of it among what was not saved.
bool SaveFolderItem(SaveRun& run, ItemId item);

// The files of the root directory itself, into the destination base.
void SaveRootFiles(SaveRun& run);

// Saves what is ticked in the result tree.
void SaveCheckedTree(SaveRun& run);

}  // namespace pellora
