// The values of a recovery log read back in the order they are stored, asking nobody anything.
#include "recoverylog/log_reader.hpp"

#include <algorithm>
#include <vector>

#include "found/log_trailer.hpp"
#include "recoverylog/drive_identity.hpp"
#include "recoverylog/log_messages.hpp"

namespace pellora {

namespace {

// The width of each field is chosen at compile time from its size: 8-byte fields are read as U64
// and all others as U32. The fields come in the order ForEachFileSystemValue visits them, which is
// the order the writer stores them in.
void ReadFileSystemValues(LogValueReader& in, FileSystemParams& p) {
  ForEachFileSystemValue(p, [&in](auto& value) {
    if constexpr (sizeof(value) == 8)
      value = in.U64();
    else
      value = in.U32();
  });
}

// The values are read in exactly the writer's order. The working block comes before the
// partition's own block, and a single file-system name follows both and is given to each.
void ReadParams(LogValueReader& in, LoadedLog& log) {
  PartitionParams& p = log.partition_params;
  p.DiskNumber = in.U16();
  p.ParamsFlag = in.U32();
  p.FileSystemName = FileSystemKind(in.Text());
  p.SearchMode = in.Text();
  p.StartSector = in.U64();
  p.EndSector = in.U64();
  p.RangeStart = in.U64();
  p.RangeEnd = in.U64();
  p.ReadLimitBytes = in.U64();
  ReadFileSystemValues(in, log.working_params);
  ReadFileSystemValues(in, p.fs);
  const FileSystemKind name(in.Text());
  log.working_params.ParamsFileSystemName = name;
  p.fs.ParamsFileSystemName = name;
}

// A node counts as deleted only when the stored value is exactly 1. partition_start exists only in
// Deep logs, so reading with the wrong mode shifts every later value.
FolderNode ReadRecord(LogValueReader& in, bool deep) {
  FolderNode node;
  node.name = in.Text();
  node.self = in.U32();
  node.parent = in.U32();
  node.date = in.U64();
  node.time = in.U64();
  node.deleted = in.U32() == 1;
  if (deep) node.partition_start = in.U64();
  return node;
}

// Lines until the end line: the first is the root, each further one a child of the last item one
// tab less deep, each followed by its record.
void ReadTree(LogValueReader& in, bool deep, std::uint64_t records, RecoveredResults& results,
              const LogTreeProgress& progress) {
  std::vector<ItemId> last_at_depth;
  std::uint64_t read = 0;
  for (std::string line = in.Line(); line != kLogTreeEnd; line = in.Line()) {
    // The first line is the root. Its record is the fixed one the writer emits, so it is read only
    // to step past it.
    if (last_at_depth.empty()) {
      const ItemId root = results.tree.Insert(kNoItem, std::move(line), kRootImage);
      results.tree.SetExpanded(root, true);
      (void)ReadRecord(in, deep);
      last_at_depth.push_back(root);
      continue;
    }
    // The depth is the count of leading tabs. For example, after the root and "\tA", the stack is
    // [root, A]. The line "\t\tB" has depth 2, so its parent is last_at_depth[1] = A, and
    // resize(2) followed by push gives [root, A, B].
    const std::size_t depth = line.find_first_not_of('\t');
    // Depth 0 would be a second root, npos means a line of only tabs, and a depth beyond the
    // stack's size would skip a level.
    if (depth == 0 || depth == std::string::npos || depth > last_at_depth.size() || depth > kMaxLogTreeDepth)
      throw LogFormatError("A folder of the log lies deeper than any folder before it.\n\n");
    const ItemId item = results.tree.Insert(last_at_depth[depth - 1], line.substr(depth), kFolderImage);
    last_at_depth.resize(depth);
    last_at_depth.push_back(item);
    FolderNode node = ReadRecord(in, deep);
    node.tree_item = item;
    results.nodes.Append(std::move(node));
    // Progress is reported every 4096 records, and the count is capped at records so the bar never
    // runs past its range.
    if (++read % 4096 == 0 && progress)
      progress(static_cast<std::int64_t>(std::min(read, records)), static_cast<std::int64_t>(records));
  }
}

}  // namespace

std::optional<LogOpening> RecoveryLogReader::Opening() {
  LogOpening opening;
  try {
    opening.drive_kind = in_.Text();
    // Only the magic is checked here. A read failure this early also means the file is not a log,
    // but later failures throw to the caller.
    if (in_.Text() != kLogMagic) return std::nullopt;
  } catch (const LogFormatError&) {
    return std::nullopt;
  }
  opening.description = in_.Text();
  opening.mode = in_.U32();
  return opening;
}

LogDriveName RecoveryLogReader::DriveName() {
  LogDriveName name;
  const std::string identity = in_.Text();
  if (identity == kVolumeIdentity) {
    name.volume = true;
    name.volume_path = in_.Text();
    name.volume_size = in_.U64();
  } else if (identity == kDiskIdentity) {
    name.disk_identity = in_.Text();
    (void)in_.U16();
  } else {
    throw LogFormatError("The log names its drive in no known way.\n\n");
  }
  return name;
}

void RecoveryLogReader::Body(SearchMode mode, LoadedLog& log, const LogTreeProgress& progress) {
  const bool deep = mode == SearchMode::kDeep;
  ReadParams(in_, log);
  const FoundVolumesLog& sections = LogOfFileSystem(log.partition_params);
  // The file-system kind just read picks the sections that follow.
  sections.ReadBeforeTree(in_, deep, log);
  // Only the progress bar's range: a count past what the file holds is shown as what it holds.
  const std::uint64_t records = std::min<std::uint64_t>(in_.U64(), in_.Remaining());
  ReadTree(in_, deep, records, log.results, progress);
  sections.ReadAfterTree(in_, log.results, deep, log);
  // The trailing sections come last.
  ReadTrailingSections(in_, log.results.continuations, log.mft_fragments, log.exfat);
}

}  // namespace pellora
