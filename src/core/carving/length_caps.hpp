// How long a carved file of a type may run when nothing in its bytes says where it ends: no longer
// than such files plausibly are. A photo run on through a card's free space to its type's
// maximum size helps no one; the next file's signature usually ends a run long before.
#pragma once

#include <cstdint>
#include <string_view>

namespace pellora {

// The most bytes a file of this type (JPG, DOC, ...; any case) is given when its end is not known:
// the plausible length of the table, or no cap (UINT64_MAX) for a type the table does not list.
std::uint64_t PlausibleLength(std::string_view type_name);

}  // namespace pellora
