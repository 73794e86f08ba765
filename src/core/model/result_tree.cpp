/*
 * Stores items in one flat vector where item n lies at index n − 1, so numbers start at 1 and
 * kNoItem (0) stands for no item or the top level. Each item keeps its parent, depth and child
 * list. sibling_titles_ counts how many children of a parent carry each title, under a key from
 * TitleKey; Insert and SetTitle keep it current, and HasChildTitled and UniqueChildTitle read it.
 * next_suffix_ remembers where the search for a free "name (n)" resumes. A change of check state
 * first goes down through the subtree, then up through the ancestors.
 */
#include "model/result_tree.hpp"

#include <algorithm>
#include <stdexcept>

#include "common/text.hpp"

namespace pellora {

ItemId ResultTree::Insert(ItemId parent, std::string title, int image) {
  // The check comes before any count changes, so a bad parent leaves the tree as it was.
  if (parent != kNoItem && !Contains(parent)) throw std::out_of_range("ResultTree: no such parent item");
  ++sibling_titles_[TitleKey(parent, title)];
  // Depth is one more than the parent's, and 0 at the top level; AddFolderItem compares it with
  // kMaxFolderDepth.
  const std::uint32_t depth = parent == kNoItem ? 0 : At(parent).depth + 1;
  items_.push_back({std::move(title), parent, depth, image, false, CheckState::kUnchecked, {}});
  // The new item's number equals the new size: the third item inserted gets 3.
  const ItemId item = items_.size();
  ChildList(parent).push_back(item);
  return item;
}

void ResultTree::Clear() {
  items_.clear();
  top_level_.clear();
  sibling_titles_.clear();
  // After this, numbering starts again at 1, and the cached suffixes go too, since the titles they
  // refer to are gone.
  next_suffix_.clear();
}

const std::vector<ItemId>& ResultTree::Children(ItemId item) const {
  // kNoItem stands for the top level, whose list is kept apart from the items.
  return item == kNoItem ? top_level_ : At(item).children;
}

void ResultTree::SetTitle(ItemId item, std::string title) {
  Item& entry = At(item);
  const auto old_key = sibling_titles_.find(TitleKey(entry.parent, entry.title));
  // The old title's count drops; at zero its key goes, so HasChildTitled reports the title free.
  if (old_key != sibling_titles_.end() && --old_key->second == 0) {
    sibling_titles_.erase(old_key);
    next_suffix_.clear();  // a title became free again
  }
  // The new title is counted under the same parent; renaming to the same title nets no change in
  // count.
  ++sibling_titles_[TitleKey(entry.parent, title)];
  entry.title = std::move(title);
}

void ResultTree::SetChecked(ItemId item, bool checked) {
  // Descendants get the new state first, so that UpdateAncestors counts the children's final
  // states.
  SetSubtree(item, checked ? CheckState::kChecked : CheckState::kUnchecked);
  UpdateAncestors(item);
}

void ResultTree::SortChildren(ItemId item) {
  std::vector<ItemId>& children = ChildList(item);
  // A stable sort keeps titles that are equal apart from case in their earlier order; item numbers
  // do not change.
  std::stable_sort(children.begin(), children.end(),
                   [this](ItemId a, ItemId b) { return LessIgnoreCase(Title(a), Title(b)); });
}

bool ResultTree::HasChildTitled(ItemId parent, std::string_view title) const {
  return sibling_titles_.contains(TitleKey(parent, title));
}

std::string ResultTree::UniqueChildTitle(ItemId parent, std::string_view name) const {
  // A free name is returned unchanged and leaves next_suffix_ untouched.
  if (!HasChildTitled(parent, name)) return std::string(name);
  // The title is only proposed, not reserved: the caller's Insert counts it. Example: with "A" and
  // "A (1)" taken, n = 1 fails, "A (2)" is returned and next becomes 2. After its insert, the next
  // call starts at 2 and gives "A (3)".
  int& next = next_suffix_[TitleKey(parent, name)];
  for (int n = std::max(next, 1);; ++n) {
    std::string candidate = std::string(name) + " (" + std::to_string(n) + ")";
    if (!HasChildTitled(parent, candidate)) {
      next = n;
      return candidate;
    }
  }
}

std::string ResultTree::PathBelowTop(ItemId item) const {
  std::vector<const std::string*> titles;
  // The walk stops below the top-level item, whose parent is kNoItem. Root > A > B gives "A/B",
  // and a top-level item gives "".
  for (ItemId at = item; at != kNoItem && Parent(at) != kNoItem; at = Parent(at)) titles.push_back(&Title(at));
  std::string path;
  for (auto it = titles.rbegin(); it != titles.rend(); ++it) path.append(path.empty() ? "" : "/").append(**it);
  return path;
}

ResultTree::Item& ResultTree::At(ItemId item) {
  if (!Contains(item)) throw std::out_of_range("ResultTree: no such item");
  // Item numbers are 1-based, so item n is stored at index n − 1.
  return items_[item - 1];
}

const ResultTree::Item& ResultTree::At(ItemId item) const {
  if (!Contains(item)) throw std::out_of_range("ResultTree: no such item");
  return items_[item - 1];
}

std::vector<ItemId>& ResultTree::ChildList(ItemId parent) {
  return parent == kNoItem ? top_level_ : At(parent).children;
}

std::string ResultTree::TitleKey(ItemId parent, std::string_view title) {
  std::string key = std::to_string(parent);
  // The NUL separator keeps keys distinct: parent 1 with "2x" gives "1\0" "2x", and parent 12 with
  // "x" gives "12\0" "x".
  key.push_back('\0');
  key.append(title);
  return key;
}

void ResultTree::SetSubtree(ItemId item, CheckState state) {
  // An explicit stack rather than recursion, so a subtree thousands of levels deep does not deepen
  // the call stack.
  std::vector<ItemId> pending{item};
  while (!pending.empty()) {
    const ItemId at = pending.back();
    pending.pop_back();
    Item& entry = At(at);
    entry.check = state;
    pending.insert(pending.end(), entry.children.begin(), entry.children.end());
  }
}

void ResultTree::UpdateAncestors(ItemId item) {
  // Ancestors are updated bottom up, so each one counts children that already hold their new
  // states.
  for (ItemId at = Parent(item); at != kNoItem; at = Parent(at)) {
    Item& entry = At(at);
    const auto checked = std::count_if(entry.children.begin(), entry.children.end(),
                                       [this](ItemId child) { return Check(child) == CheckState::kChecked; });
    const auto unchecked = std::count_if(entry.children.begin(), entry.children.end(),
                                         [this](ItemId child) { return Check(child) == CheckState::kUnchecked; });
    const auto total = static_cast<std::ptrdiff_t>(entry.children.size());
    // Only when every child is checked (or every child unchecked) does the parent match; any mix,
    // or any partly checked child, gives kPartlyChecked. Example: two checked and one unchecked
    // give partly checked.
    entry.check = checked == total     ? CheckState::kChecked
                  : unchecked == total ? CheckState::kUnchecked
                                       : CheckState::kPartlyChecked;
  }
}

}  // namespace pellora
