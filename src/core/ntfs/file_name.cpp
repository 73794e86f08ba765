/*
 * Decodes the names kept in the $FILE_NAME attributes of a FILE record and picks one by namespace.
 * FileNameCharacters turns the stored UTF-16LE units into UTF-8 text. FindFileNameInBuffer returns
 * the first unnamed $FILE_NAME of one namespace, with its parent and creation time. ChooseFileName
 * tries the namespaces in kNamespaceOrder until one of them gives a name.
 */
#include "ntfs/file_name.hpp"

#include "common/byte_reader.hpp"
#include "common/text.hpp"
#include "ntfs/attribute_walk.hpp"

namespace pellora {

namespace {

// An attribute whose value begins past this byte ends the whole search with no name, rather than
// being skipped.
constexpr std::int64_t kLastNameRecordByte = 1023;

}  // namespace

std::string FileNameCharacters(std::span<const std::byte> units, NameText text) {
  std::string utf16;
  utf16.reserve(units.size());
  const auto flush = [&](std::string& out) {
    if (!utf16.empty()) out += Utf16LeToUtf8(utf16);
    utf16.clear();
  };
  std::string out;
  // Units are taken in byte pairs, so an odd trailing byte is dropped.
  for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
    const std::uint8_t low = Le8(units, i);
    const std::uint8_t high = Le8(units, i + 1);
    // Units with a nonzero high byte are gathered and converted together by flush, so a surrogate
    // pair reaches Utf16LeToUtf8 whole.
    if (high != 0) {
      utf16.push_back(static_cast<char>(low));
      utf16.push_back(static_cast<char>(high));
      continue;
    }
    flush(out);
    // A zero high byte makes a one-byte character: for file names 0x01–0x1F become spaces, ASCII
    // stays, and 0x80–0xFF is read as Windows-1252 (bytes E9 00 give é).
    if (text == NameText::kFile && low >= 0x01 && low <= 0x1F)
      out.push_back(' ');
    else if (low < 0x80)
      out.push_back(static_cast<char>(low));
    else
      out += Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(&low), 1));
  }
  flush(out);
  return out;
}

std::optional<FileNameInfo> FindFileNameInBuffer(std::span<const std::byte> record, std::uint8_t name_space,
                                                 NameText text, std::stop_token cancel) {
  AttributeWalk walk(record, cancel);
  while (const auto attribute = walk.Next()) {
    if (attribute->type != kFileNameAttribute || attribute->name_length != 0) continue;
    const std::int64_t value = attribute->ResidentValueOffset();
    if (value > kLastNameRecordByte) return std::nullopt;
    // The 0x42 bytes cover the fixed part before the name: parent at 0, creation time at 8, name
    // length at 0x40 and namespace at 0x41.
    if (value < 0 || !Fits(record, static_cast<std::uint64_t>(value), 0x42)) continue;
    const auto at = static_cast<std::size_t>(value);
    if (Le8(record, at + 0x41) != name_space) continue;
    // The length counts UTF-16 units of two bytes each, so a length of 5 spans 10 bytes.
    const std::size_t name_bytes = std::size_t{Le8(record, at + 0x40)} * 2;
    if (!Fits(record, at + 0x42, name_bytes)) continue;
    FileNameInfo info;
    // Only the low 32 bits of the parent reference are kept.
    info.parent = Le32(record, at);
    info.created = Le64(record, at + 8);
    // With kNone, only the parent and the time are read, and the name stays empty.
    if (text != NameText::kNone) info.name = FileNameCharacters(record.subspan(at + 0x42, name_bytes), text);
    return info;
  }
  return std::nullopt;
}

std::optional<FileNameInfo> ChooseFileName(std::span<const std::byte> record, NameText text, std::stop_token cancel) {
  for (const std::uint8_t name_space : kNamespaceOrder)
    if (auto info = FindFileNameInBuffer(record, name_space, text, cancel)) return info;
  return std::nullopt;
}

}  // namespace pellora
