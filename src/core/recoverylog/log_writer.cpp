#include "recoverylog/log_writer.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "common/file_writes.hpp"
#include "common/value_stream.hpp"
#include "found/log_trailer.hpp"
#include "recoverylog/log_messages.hpp"

namespace pellora {

namespace {

void WriteFileSystemValues(LogValueWriter& out, const FileSystemParams& p) {
  ForEachFileSystemValue(p, [&out](const auto& value) {
    if constexpr (sizeof(value) == 8)
      out.U64(value);
    else
      out.U32(value);
  });
}

void WriteHeader(LogValueWriter& out, const LogSource& source) {
  const PartitionParams& p = source.volumes.Partition();
  out.Text(source.drive.kind);
  out.Text(kLogMagic);
  out.Text(source.drive.description);
  out.U32(static_cast<std::uint32_t>(source.mode));
  if (NamesVolume(source.mode, source.drive.kind, source.physical_scan)) {
    out.Text(kVolumeIdentity);
    out.Text(source.drive.volume_path);
    out.U64(p.RangeEnd);
  } else {
    out.Text(kDiskIdentity);
    out.Text(source.drive.disk_identity);
    out.U16(source.drive.disk_number);
  }
  out.U16(p.DiskNumber);
  out.U32(p.ParamsFlag);
  out.Text(p.FileSystemName.Text());
  out.Text(p.SearchMode);
  out.U64(p.StartSector);
  out.U64(p.EndSector);
  out.U64(p.RangeStart);
  out.U64(p.RangeEnd);
  out.U64(p.ReadLimitBytes);
  WriteFileSystemValues(out, source.volumes.Working());
  WriteFileSystemValues(out, p.fs);
  out.Text(p.fs.ParamsFileSystemName.Text());
}

// A title on a line of its own: a line feed or a leading tab in it would end the line early or
// deepen the item when the log is read, so those become blanks there (the record keeps the name).
std::string LineText(std::string_view title) {
  std::string text(title);
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return text;
}

void WriteRecord(LogValueWriter& out, bool deep, const FolderNode* node) {
  const FolderNode empty;
  const FolderNode& n = node != nullptr ? *node : empty;
  out.Text(n.name);
  out.U32(static_cast<std::uint32_t>(n.self));
  out.U32(static_cast<std::uint32_t>(n.parent));
  out.U64(n.date);
  out.U64(n.time);
  out.U32(n.deleted ? 1 : 0);
  if (deep) out.U64(n.partition_start);
}

// The tree in pre-order: the root with its fixed record, then every item below it at its depth.
// Walked with a stack of its own, however deep the folders go.
void WriteTree(LogValueWriter& out, const LogSource& source) {
  const bool deep = source.mode == SearchMode::kDeep;
  const ResultTree& tree = source.results.tree;
  out.U64(source.results.nodes.Size());
  if (!tree.Empty()) {
    const ItemId root = tree.FirstItem();
    out.Line(LineText(tree.Title(root)) + "\r\n");
    FolderNode root_record;
    root_record.name = kRootRecordName;
    WriteRecord(out, deep, &root_record);
    std::vector<std::pair<ItemId, std::size_t>> pending;
    const auto push_children = [&](ItemId item, std::size_t depth) {
      const auto& children = tree.Children(item);
      for (auto child = children.rbegin(); child != children.rend(); ++child) pending.emplace_back(*child, depth);
    };
    push_children(root, 1);
    while (!pending.empty()) {
      const auto [item, depth] = pending.back();
      pending.pop_back();
      out.Line(std::string(depth, '\t') + LineText(tree.Title(item)) + "\r\n");
      WriteRecord(out, deep, source.results.nodes.ByItem(item));
      push_children(item, depth + 1);
    }
  }
  out.Line(std::string(kLogTreeEnd) + "\r\n");
}

// What failed, and where: the person picked the path, so the message names it, and a folder that
// is missing is named rather than left to the system's bare "No such file or directory".
LogWriteError Failure(const std::filesystem::path& path, std::string_view step, int error) {
  const std::string reason = error == ENOENT ? "the folder \"" + path.parent_path().string() + "\" does not exist"
                                             : std::string(std::strerror(error));
  return LogWriteError("The Recovery scanning Log (index of recovered files and folders) could not be saved as \"" +
                       path.string() + "\".\n\n" + std::string(step) + ": " + reason + ".");
}

}  // namespace

void WriteLogValues(LogValueWriter& out, const LogSource& source) {
  const bool deep = source.mode == SearchMode::kDeep;
  WriteHeader(out, source);
  source.volumes.WriteLogBeforeTree(out, deep);
  WriteTree(out, source);
  source.volumes.WriteLogAfterTree(out, source.results, deep);
  // The clusters the search found deleted folders to go on in, then what the volumes keep at the end.
  WriteTrailingSections(out,
                        {.continuations = &source.results.continuations, .mft_fragments = nullptr, .exfat = nullptr});
  source.volumes.WriteLogTrailer(out, source.results, deep);
}

void WriteRecoveryLog(const std::filesystem::path& path, const LogSource& source) {
  WriteLogFile(path, [&source](LogValueWriter& out, const OutputFile&) { WriteLogValues(out, source); });
}

void WriteLogFile(const std::filesystem::path& path,
                  const std::function<void(LogValueWriter& out, const OutputFile& file)>& values) {
  // Under its own name only once it is whole and on the disk: a crash or a full disk leaves the
  // earlier log, never an empty or partial one that looks like it.
  FileReplacement replacement(path, ".part");
  if (const int error = replacement.Create(); error != 0) throw Failure(path, "The file could not be created", error);
  try {
    LogValueWriter out(replacement.File());
    values(out, replacement.File());
    out.Flush();
  } catch (...) {
    if (const int error = replacement.File().Error(); error != 0) throw Failure(path, "Writing it failed", error);
    throw;
  }
  if (const int error = replacement.Flush(); error != 0) throw Failure(path, "Writing it failed", error);
  if (const int error = replacement.Rename(); error != 0) throw Failure(path, "It could not take its name", error);
}

}  // namespace pellora
