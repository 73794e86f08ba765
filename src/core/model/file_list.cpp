/*
 * Lists the child folders of a selected tree item as file-list lines, copying each folder node's
 * name, Self, parent, item, deleted flag and volume reference, with type "FOLDER".
 */
#include "model/file_list.hpp"

namespace pellora {

std::vector<FileListRow> FolderLines(const RecoveredResults& results, ItemId item, std::uint64_t self) {
  std::vector<FileListRow> lines;
  for (ItemId child : results.tree.Children(item)) {
    const FolderNode* node = results.nodes.ByItem(child);
    // A child whose item has no folder node, or whose node records a parent other than this Self,
    // gets no line here.
    if (node == nullptr || node->parent != self) continue;
    FileListRow line;
    line.name = node->name;
    line.type = "FOLDER";
    line.self = node->self;
    line.parent = node->parent;
    line.tree_item = node->tree_item;
    line.deleted = node->deleted;
    line.folder = true;
    line.ref = node->ref;
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace pellora
