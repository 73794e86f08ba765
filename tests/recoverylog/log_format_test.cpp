// The bytes of a recovery log: what the writer puts down, a log assembled by hand from the layout,
// the drive checks of the loader, the hand-over of a loaded log, and files no loader should trust.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "common/value_stream.hpp"
#include "found/fat_volumes.hpp"
#include "found/ntfs_volumes.hpp"
#include "recoverylog/log_loader.hpp"
#include "recoverylog/log_messages.hpp"
#include "recoverylog/log_reader.hpp"
#include "recoverylog/log_session.hpp"
#include "recoverylog/log_writer.hpp"
#include "support/scripted_ui.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

namespace fs = std::filesystem;

// Fields separated by "||". DriveChecks builds a moved card by changing only the last field, to 2.
const std::string kCardIdentity = "Disk image card.img||FILEBACKEDVIRTUAL||1048576||0";

ScannedDrive CardPartition() {
  return {.kind = std::string(kPartitionDriveKind),
          .description = "Disk image card.img",
          .volume_path = "",
          .disk_identity = kCardIdentity,
          .disk_number = 0};
}

// The drives present when the logs of these tests are loaded: the card as disk 0 and volume E:.
PresentDrives CardPresent(bool) {
  // The bool is ignored. The part of a volume key after "|" is compared with the volume size a log
  // holds, so a log of this card's 4096-sector volume meets "E:|4096" as the same volume and
  // "E:|2048" as another.
  return {.disks = {{kCardIdentity, 0, "\\\\.\\PhysicalDrive0"}}, .volumes = {{"\\\\.\\E:|2048", "\\\\.\\E:"}}};
}

// The range is 2048 to 4096 and the read limit is 4096 * 512 = 2097152 bytes. The MFT fields are
// nonzero only for NTFS, so comparing after a load catches any field the log drops.
PartitionParams CardParams(const std::string& file_system) {
  PartitionParams p;
  p.DiskNumber = 0;
  p.ParamsFlag = 0;
  p.FileSystemName = file_system;
  p.SearchMode = "Basic Search";
  p.StartSector = p.RangeStart = 2048;
  p.EndSector = p.RangeEnd = 4096;
  p.ReadLimitBytes = 4096 * 512;
  p.fs.ParamsFileSystemName = file_system;
  p.fs.SectorsPerCluster = 4;
  p.fs.FatSectors = 16;
  p.fs.ReserveSecStart = 32;
  p.fs.firstFAT = 2080;
  p.fs.secondFAT = 2096;
  p.fs.Cluster0Start = 2104;
  p.fs.RootStartSec = 2;
  p.fs.MftStart = file_system == "NTFS" ? 2052 : 0;
  p.fs.SectorsPerMftRecord = file_system == "NTFS" ? 2 : 0;
  return p;
}

// A small result: folders with dates, a deleted one, one named like a line of the tree would not
// survive, the miscellaneous folder, and on NTFS a few file rows.
RecoveredResults SmallResults(bool deep, bool ntfs) {
  RecoveredResults r;
  const ItemId root = r.RootItem();
  // Deep results tie each folder to the partition whose cluster 0 starts at 2104, matching
  // TwoPartitions; Basic ones use 0.
  const std::uint64_t part = deep ? 2104 : 0;
  const ItemId dcim = r.AddFolderNode(root, "DCIM", 3, 0x5A21, 0x6000, 0, false, part);
  r.AddFolderNode(dcim, "100PELLO", 4, 0x5A21, 0x6001, 3, false, part);
  // An accented name with a character outside the basic plane, marked deleted, to check UTF-16
  // round trips of both.
  r.AddFolderNode(dcim, "Ferien \u00e9t\u00e9 \U0001F600", 9, 0x5A22, 0x6002, 3, true, part);
  // A folder named like the tree's own root line.
  r.AddFolderNode(root, "Root", 12, 1, 2, 0, false, part);
  const ItemId misc =
      r.AddFolderNode(root, std::string(kMiscellaneousName), kMiscellaneousSelf, 0x5B00, 0, 0, false, 0);
  r.AddFolderNode(misc, "DIR_1", 40, 0, 0, 77, true, part);
  if (ntfs) {
    // One row with an empty name and no size, and one filled in from an index, so both shapes of a
    // row go through the log.
    r.ntfs_files.Add({.parent = 5,
                      .record_sector = 2100,
                      .name = "",
                      .size = {},
                      .created = 132000000000000000,
                      .from_index = false,
                      .padding = {},
                      .vcn = {},
                      .deleted = false});
    r.ntfs_files.Add({.parent = 64,
                      .record_sector = 2110,
                      .name = "a.jpg",
                      .size = 1234,
                      .created = 1,
                      .from_index = true,
                      .padding = {},
                      .vcn = {},
                      .deleted = false});
  }
  return r;
}

// The second row copies the first and then changes its boot sector, cluster 0, type and end, so a
// swap or a mixed-up column between the two rows shows.
std::vector<FoundPartition> TwoPartitions() {
  FoundPartition first;
  first.boot = {.sector = 2048,
                .sectors_per_fat = 16,
                .sectors_per_cluster = 4,
                .root_sectors = 32,
                .root_start = 2080,
                .reserved_sectors = 1,
                .cluster0_start = 2104,
                .first_fat = 2049,
                .second_fat = 2065,
                .end_sector = 4096,
                .file_system = "FAT16"};
  first.end_sector = 4096;
  FoundPartition second = first;
  second.boot.sector = 0;
  second.boot.cluster0_start = 9000;
  second.boot.file_system = "FAT32";
  second.end_sector = 12000;
  return {first, second};
}

// The tree as one line per item in pre-order: depth, title and every field of its record.
std::vector<std::string> TreeRows(const RecoveredResults& r) {
  std::vector<std::string> rows;
  if (r.tree.Empty()) return rows;
  // An explicit stack gives a pre-order walk. Children are pushed last-first so the first child
  // pops next: for children A and B, B is pushed, then A, and A's subtree is listed before B.
  std::vector<std::pair<ItemId, int>> pending = {{r.tree.FirstItem(), 0}};
  while (!pending.empty()) {
    const auto [item, depth] = pending.back();
    pending.pop_back();
    std::string row = std::to_string(depth) + " " + r.tree.Title(item);
    // Items with no folder record, such as the root, get only their depth and title.
    if (const FolderNode* n = r.nodes.ByItem(item))
      row += " | " + n->name + " " + std::to_string(n->self) + " " + std::to_string(n->parent) + " " +
             std::to_string(n->date) + " " + std::to_string(n->time) + " " + (n->deleted ? "deleted" : "-") + " " +
             std::to_string(n->partition_start);
    rows.push_back(row);
    const auto& children = r.tree.Children(item);
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.emplace_back(*child, depth + 1);
  }
  return rows;
}

// Rows are compared through Columns, the strings that are displayed, so any column that changes in
// the log shows up.
std::vector<std::array<std::string, 8>> NtfsRows(const RecoveredResults& r) {
  std::vector<std::array<std::string, 8>> rows;
  for (const NtfsFileRow& row : r.ntfs_files) rows.push_back(row.Columns());
  return rows;
}

struct Kind {
  const char* golden;
  SearchMode mode;
  const char* file_system;
};
// Golden file names inside tests/recoverylog/golden; the only Deep kind is FAT16.
const Kind kKinds[] = {{"basic-fat.dmc", SearchMode::kBasic, "FAT32"},
                       {"basic-ntfs.dmc", SearchMode::kBasic, "NTFS"},
                       {"deep-fat.dmc", SearchMode::kDeep, "FAT16"}};

// The volumes of a search of the card: its partition read with its own values, or Deep Search's
// partitions (FAT), or the NTFS partition with where its $MFT lies.
std::unique_ptr<FoundVolumes> VolumesOf(const PartitionParams& params,
                                        const std::vector<FoundPartition>* partitions = nullptr,
                                        const MftFragments* fragments = nullptr) {
  const std::string device = "\\\\.\\PhysicalDrive0";
  // NTFS is tested first, so an NTFS search gets its MFT fragments (empty when none are given) and
  // never the partition list; partitions only reach FAT.
  if (params.fs.ParamsFileSystemName.Ntfs())
    return std::make_unique<NtfsFoundVolumes>(device, params, params.fs, fragments ? *fragments : MftFragments{});
  if (partitions != nullptr) return std::make_unique<FatFoundVolumes>(device, params, params.fs, *partitions);
  return std::make_unique<FatFoundVolumes>(device, params, params.fs);
}

LogSource SourceOf(SearchMode mode, const ScannedDrive& drive, const RecoveredResults& results,
                   const FoundVolumes& volumes) {
  return {.mode = mode, .drive = drive, .physical_scan = false, .results = results, .volumes = volumes};
}

// Deep logs get TwoPartitions as their partition table; the log is written to disk and read back
// as bytes.
std::string WriteLog(const fs::path& file, const Kind& kind) {
  const bool deep = kind.mode == SearchMode::kDeep;
  const RecoveredResults results = SmallResults(deep, std::string(kind.file_system) == "NTFS");
  const PartitionParams params = CardParams(kind.file_system);
  const std::vector<FoundPartition> partitions = TwoPartitions();
  const auto volumes = VolumesOf(params, deep ? &partitions : nullptr);
  WriteRecoveryLog(file, SourceOf(kind.mode, CardPartition(), results, *volumes));
  return test::ReadFile(file);
}

LogLoad Load(const std::string& bytes, SearchMode window, test::ScriptedUi& ui,
             const PresentDrivesSource& present = CardPresent) {
  // Reads from memory; unless a test passes its own, the drives present are CardPresent.
  return ReadRecoveryLog({reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()}, window, present, ui);
}

TEST(RecoveryLogFormat, WrittenAsCommittedAndReadBackWhole) {
  const fs::path golden = fs::path(PELLORA_SOURCE_DIR) / "tests/recoverylog/golden";
  // With PELLORA_UPDATE_GOLDEN set, the golden files are rewritten before the comparison, which
  // then passes; without it, any change in the writer's bytes fails here.
  const bool update = std::getenv("PELLORA_UPDATE_GOLDEN") != nullptr;
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.golden);
    test::TempDir dir;
    const std::string bytes = WriteLog(dir / "x.DMC", kind);
    if (update) test::WriteFile(golden / kind.golden, bytes);
    EXPECT_EQ(bytes, test::ReadFile(golden / kind.golden));

    test::ScriptedUi ui;
    const LogLoad load = Load(bytes, kind.mode, ui);
    ASSERT_EQ(load.end, LogLoadEnd::kLoaded) << (ui.Messages().empty() ? "" : ui.Messages().front());
    const LoadedLog& log = *load.log;
    const bool deep = kind.mode == SearchMode::kDeep;
    const RecoveredResults written = SmallResults(deep, std::string(kind.file_system) == "NTFS");
    EXPECT_EQ(TreeRows(log.results), TreeRows(written));
    EXPECT_EQ(NtfsRows(log.results), NtfsRows(written));
    EXPECT_EQ(log.partition_params, CardParams(kind.file_system));
    EXPECT_EQ(log.working_params, CardParams(kind.file_system).fs);
    EXPECT_EQ(log.device_path, "\\\\.\\PhysicalDrive0");
    EXPECT_EQ(log.drive_kind, "Partition");
    EXPECT_EQ(log.description, "Disk image card.img");
    // Only Deep logs carry partition rows, two of them here.
    ASSERT_EQ(log.deep_partitions.size(), deep ? 2u : 0u);
    if (deep) {
      for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(DeepPartitionColumns(log.deep_partitions[i]), DeepPartitionColumns(TwoPartitions()[i]));
    }
    // A log whose drive and mode match loads without any question or message.
    EXPECT_TRUE(ui.Messages().empty());
  }
}

// What a log carries after its tables: the clusters joined to deleted FAT folders, and where a Deep
// Search found the $MFT. A log without them ends after its tables as it always did (the committed
// logs above), and whatever other values follow the tables are left unread.
TEST(RecoveryLogFormat, SectionsAfterTheTablesAreReadBackAndOthersLeftUnread) {
  const Kind kinds[] = {{"", SearchMode::kBasic, "FAT32"}, {"", SearchMode::kDeep, "NTFS"}};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.file_system);
    test::TempDir dir;
    const bool deep = kind.mode == SearchMode::kDeep;
    RecoveredResults results = SmallResults(deep, std::string(kind.file_system) == "NTFS");
    // Two continuation entries with different keys and list lengths, so reading them back checks
    // both the keys and the lists.
    results.continuations.Set(0, 7, {300, 301, 512});
    results.continuations.Set(4096, 9, {40});
    MftFragments fragments;
    fragments.Add({2080, 32});
    fragments.Add({9000, 64});
    const ScannedDrive drive = CardPartition();
    const PartitionParams params = CardParams(kind.file_system);
    // Fragments are passed only to the Deep NTFS search, so the Basic FAT log must read back an
    // empty list.
    const auto volumes = VolumesOf(params, nullptr, deep ? &fragments : nullptr);
    WriteRecoveryLog(dir / "x.DMC", SourceOf(kind.mode, drive, results, *volumes));
    const std::string bytes = test::ReadFile(dir / "x.DMC");
    std::string unknown_section("\xFF\xFE\xFF\x05", 4);  // a text of five characters: a tag of no known kind
    // Each character is followed by a zero byte, making UTF-16LE units after the tag and length.
    for (const char c : std::string("next!")) unknown_section += std::string{c, '\0'};
    // No tail, an unknown tagged section, and two stray bytes: each must still load with the same
    // continuations and fragments.
    for (const std::string& tail : {std::string(), unknown_section, std::string("\x01\x02", 2)}) {
      test::ScriptedUi ui;
      const LogLoad load = Load(bytes + tail, kind.mode, ui);
      ASSERT_EQ(load.end, LogLoadEnd::kLoaded) << (ui.Messages().empty() ? "" : ui.Messages().front());
      EXPECT_EQ(load.log->results.continuations.All(), results.continuations.All());
      const auto read = load.log->mft_fragments.List();
      const std::vector<MftFragment> expected =
          deep ? std::vector<MftFragment>{{2080, 32}, {9000, 64}} : std::vector<MftFragment>{};
      EXPECT_EQ(std::vector<MftFragment>(read.begin(), read.end()), expected);
    }
  }
}

// The reader asks nobody anything: every kind of log reads from its opening through the drive it
// names to its tree, whatever window or drive it would meet.
TEST(RecoveryLogFormat, TheReaderGoesFromOpeningToTreeAlone) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.golden);
    test::TempDir dir;
    const std::string bytes = WriteLog(dir / "x.DMC", kind);
    // The reader's steps are called in order: Opening, then DriveName, then Body with a mode the
    // caller supplies. No drive lookup or UI is involved.
    RecoveryLogReader reader({reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()});
    const std::optional<LogOpening> opening = reader.Opening();
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->mode, static_cast<std::uint32_t>(kind.mode));
    EXPECT_EQ(opening->drive_kind, "Partition");
    const LogDriveName drive = reader.DriveName();
    EXPECT_FALSE(drive.volume);
    EXPECT_EQ(drive.disk_identity, kCardIdentity);
    LoadedLog log;
    reader.Body(kind.mode, log);
    const bool deep = kind.mode == SearchMode::kDeep;
    EXPECT_EQ(TreeRows(log.results), TreeRows(SmallResults(deep, std::string(kind.file_system) == "NTFS")));
    EXPECT_EQ(log.deep_partitions.size(), deep ? 2u : 0u);
  }
  const std::string not_a_log = "not a log at all";
  RecoveryLogReader reader({reinterpret_cast<const std::byte*>(not_a_log.data()), not_a_log.size()});
  // Bytes without the log's opening give no opening at all.
  EXPECT_FALSE(reader.Opening());
}

// Loading is read, then install: reading (the worker's part) leaves the program's state alone;
// installing makes the log's results, partition and drive the program's, and says so. A load that
// did not end loaded installs nothing.
TEST(RecoveryLogFormat, ReadingLeavesTheStateToTheInstall) {
  test::TempDir dir;
  WriteLog(dir / "basic.DMC", kKinds[0]);
  test::ScriptedUi ui;
  AppState app(ui);
  LogLoad refused;
  // A default LogLoad did not end loaded; installing it must leave the app as it was, which the
  // checks after the read confirm.
  InstallLoadedLog(app, refused);
  // The read does the worker's part only, so the tree, the device path and the UI events are still
  // empty afterwards.
  LogLoad load = ReadLogToInstall(app, dir / "basic.DMC", SearchMode::kBasic, CardPresent);
  ASSERT_EQ(load.end, LogLoadEnd::kLoaded);
  EXPECT_TRUE(app.results.tree.Empty());
  EXPECT_TRUE(app.current_device_path.empty());
  EXPECT_TRUE(ui.Events().empty());

  InstallLoadedLog(app, load);
  EXPECT_EQ(TreeRows(app.results), TreeRows(SmallResults(false, false)));
  ASSERT_TRUE(app.volumes);
  EXPECT_EQ(app.volumes->Partition(), CardParams("FAT32"));
  EXPECT_EQ(app.current_device_path, "\\\\.\\PhysicalDrive0");
  // Installing also sets the read guard's limit from the log's partition, 4096 * 512 bytes.
  EXPECT_EQ(app.read_guard.ReadLimitBytes(), 4096u * 512);
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{std::string(kLogLoaded)});
}

// The text kind's length prefix at each of its boundaries.
TEST(RecoveryLogFormat, TextLengthsTakeTheirPrefixes) {
  struct Case {
    std::size_t units;
    std::string prefix;
  };
  // Following HandLog::Text: up to 254 units the length is one byte; from 255 it is 0xFF and then
  // two bytes, up to 65533 (0xFFFD); from 65534 it is 0xFF, 0xFFFF and then four bytes. For
  // example, 70000 is 0x11170, written low byte first as 70 11 01 00.
  const std::vector<Case> cases = {
      {0, std::string("\xFF\xFE\xFF\x00", 4)},
      {254, std::string("\xFF\xFE\xFF\xFE", 4)},
      {255, std::string("\xFF\xFE\xFF\xFF\xFF\x00", 6)},
      {65533, std::string("\xFF\xFE\xFF\xFF\xFD\xFF", 6)},
      {65534, std::string("\xFF\xFE\xFF\xFF\xFF\xFF\xFE\xFF\x00\x00", 10)},
      {65535, std::string("\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00", 10)},
      {70000, std::string("\xFF\xFE\xFF\xFF\xFF\xFF\x70\x11\x01\x00", 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    test::TempDir dir;
    OutputFile file;
    ASSERT_EQ(file.Create(dir / "t"), 0);
    LogValueWriter out(file);
    out.Text(std::string(c.units, 'a'));
    out.Flush();
    file.Close();
    const std::string bytes = test::ReadFile(dir / "t");
    // Every unit is an ASCII 'a', so the body is two bytes per unit after the prefix.
    ASSERT_EQ(bytes.size(), c.prefix.size() + 2 * c.units);
    EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix);
    LogValueReader in({reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()});
    EXPECT_EQ(in.Text(), std::string(c.units, 'a'));
    EXPECT_EQ(in.Remaining(), 0u);
  }
}

// Bytes put down by hand from the layout, independently of the writer.
class HandLog {
 public:
  // Little-endian, low byte first: Int(0xFFFE, 2) puts down FE then FF.
  HandLog& Int(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return *this;
  }
  // Every text opens with the byte 0xFF and then 0xFFFE; the length that follows counts UTF-16
  // code units, not bytes.
  HandLog& Text(const std::string& utf8) {
    const std::string units = Utf8ToUtf16Le(utf8);
    const std::size_t n = units.size() / 2;
    Int(0xFF, 1).Int(0xFFFE, 2);
    // Example: 300 'x' characters give n = 300, so the prefix is FF FE FF, then FF, then 2C 01.
    if (n < 255) {
      Int(n, 1);
    } else if (n < 0xFFFE) {
      Int(0xFF, 1).Int(n, 2);
    } else {
      Int(0xFF, 1).Int(0xFFFF, 2).Int(n, 4);
    }
    bytes_ += units;
    return *this;
  }
  // Tree lines carry no tag or length: the UTF-16LE units of the text followed by CR LF.
  HandLog& Line(const std::string& utf8) {
    bytes_ += Utf8ToUtf16Le(utf8 + "\r\n");
    return *this;
  }
  // The folder name as a tagged text, then fixed values for the middle fields, and the partition
  // start in the last 8 bytes.
  HandLog& Record(const std::string& name, std::uint32_t self, std::uint64_t partition_start) {
    return Text(name).Int(self, 4).Int(0, 4).Int(0x5A21, 8).Int(0x6000, 8).Int(0, 4).Int(partition_start, 8);
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Texts of every kind one after another, as a row of a log holds them: short ASCII, short text
// that is not (written the long way after the short way gave up on it), long text; all read back
// into one string that keeps its storage from text to text.
TEST(RecoveryLogFormat, MixedTextsKeepTheirOrderAndBytes) {
  // The 254 'y' characters are the longest text written with the one-byte length, and the 300 'x'
  // characters need the two-byte form; the others are short ASCII, an empty text, and UTF-8 that
  // turns into fewer UTF-16 units.
  const std::vector<std::string> texts = {
      "2020085|404110|",          "",         "Caf\xC3\xA9 au lait", std::string(300, 'x'), "7",
      "\xE6\x97\xA5\xE6\x9C\xAC", "12345678", std::string(254, 'y'), "name.jpg\t"};
  test::TempDir dir;
  OutputFile file;
  ASSERT_EQ(file.Create(dir / "t"), 0);
  LogValueWriter out(file);
  HandLog expected;
  for (const std::string& text : texts) {
    out.Text(text);
    expected.Text(text);
  }
  out.Flush();
  file.Close();
  const std::string bytes = test::ReadFile(dir / "t");
  EXPECT_EQ(bytes, expected.Bytes());
  LogValueReader in({reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()});
  std::string read;
  for (const std::string& text : texts) {
    // One string is reused for every text, so a longer earlier value must not leave bytes behind
    // in a shorter later one.
    in.TextInto(read);
    EXPECT_EQ(read, text);
  }
  EXPECT_EQ(in.Remaining(), 0u);
}

// A Deep log of a FAT16 partition with two partition rows and folder names at each length
// boundary (one in letters outside the basic plane, which take two code units each).
HandLog HandDeepLog(const std::vector<std::string>& names) {
  HandLog log;
  // The opening: drive kind, the magic text, description, then a 4-byte mode of 2, which this test
  // loads in the Deep window.
  log.Text("Partition").Text("ZYDWIN7SR2015").Text("Disk image card.img").Int(2, 4);
  // The identity kind PHY, the card's identity, then a 2-byte zero.
  log.Text("PHY").Text(kCardIdentity).Int(0, 2);
  log.Int(0, 2).Int(0, 4).Text("FAT16").Text("Deep Search");
  // The five 8-byte values, in the order of CardParams' start, end, range start, range end and
  // read limit.
  for (std::uint64_t v : {2048, 4096, 2048, 4096, 4096 * 512}) log.Int(v, 8);
  // The file-system block appears twice, both copies the same.
  for (int copy = 0; copy < 2; ++copy) {
    for (std::uint32_t v : {16u, 4u, 32u, 2080u, 1u}) log.Int(v, 4);
    log.Int(2104, 8).Int(2049, 4).Int(2065, 4).Int(0, 8).Int(0, 8).Int(0, 4).Int(0, 4);
  }
  log.Text("FAT16");
  log.Int(2, 8);
  // Each partition row is twelve texts: the boot sector first (2048 for one row, 0 for the other),
  // then the same eleven columns.
  for (const char* first : {"2048", "0"}) {
    log.Text(first);
    for (const char* column : {"16", "4", "32", "2080", "1", "2104", "2049", "2065", "4096", "FAT16", "4096"})
      log.Text(column);
  }
  // The folder count is written as 8 bytes before the tree.
  log.Int(names.size(), 8);
  // The root line and its record come first, with every field zero.
  log.Line("Root").Text("Root_Item").Int(0, 4).Int(0, 4).Int(0, 8).Int(0, 8).Int(0, 4).Int(0, 8);
  std::uint32_t self = 3;
  // Each name is a depth-1 line (one tab) followed by its record, with self numbers counting up
  // from 3.
  for (const std::string& name : names) log.Line("\t" + name).Record(name, self++, 2104);
  // The tree ends at this line, which holds the magic text and characters no file name may hold.
  log.Line("ZYDWIN7SR2015/:*?\"<>|");
  return log;
}

std::vector<std::string> BoundaryNames() {
  std::vector<std::string> names;
  // One name at each length where the text prefix changes, and on each side of it.
  for (std::size_t units : {254, 255, 65534, 65535, 70000}) names.push_back(std::string(units, 'n'));
  std::string wide;
  // Each emoji is one code point but two UTF-16 units (four UTF-8 bytes), so the unit count rather
  // than the character count must choose the prefix.
  for (int i = 0; i < 35000; ++i) wide += "\U0001F600";  // 70,000 code units
  names.push_back(wide);
  return names;
}

TEST(RecoveryLogFormat, HandAssembledDeepLogLoads) {
  const std::vector<std::string> names = BoundaryNames();
  test::ScriptedUi ui;
  const LogLoad load = Load(HandDeepLog(names).Bytes(), SearchMode::kDeep, ui);
  ASSERT_EQ(load.end, LogLoadEnd::kLoaded) << (ui.Messages().empty() ? "" : ui.Messages().front());
  const RecoveredResults& r = load.log->results;
  const auto& children = r.tree.Children(r.tree.FirstItem());
  ASSERT_EQ(children.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(r.tree.Title(children[i]), names[i]);
    EXPECT_EQ(r.nodes.ByItem(children[i])->name, names[i]);
    EXPECT_EQ(r.nodes.ByItem(children[i])->partition_start, 2104u);
  }
  ASSERT_EQ(load.log->deep_partitions.size(), 2u);
  // The second row keeps its boot sector of 0, so the rows stay in file order.
  EXPECT_EQ(load.log->deep_partitions[1].boot.sector, 0u);
  EXPECT_EQ(load.log->deep_partitions[0].boot.cluster0_start, 2104u);
  EXPECT_EQ(load.log->deep_partitions[0].end_sector, 4096u);
  EXPECT_EQ(load.log->partition_params.SearchMode, "Deep Search");
  EXPECT_EQ(load.log->working_params.Cluster0Start, 2104u);
}

// Where the drive a log was made of is now (the volume's log holds its 4096 sectors).
TEST(RecoveryLogFormat, DriveChecks) {
  const std::string moved_disk = "Disk image card.img||FILEBACKEDVIRTUAL||1048576||2";
  const std::string question_disk =
      "question: Original Media connection order on Disk number '0' has been replaced with media of disk number '2' "
      "since you saved the selected recovery Log.\n\nDo you want to continue?";
  const std::string question_letter =
      "question: Original Media connection order on Drive letter 'E:' has been replaced with media of drive letter "
      "'G:' since you saved the selected recovery Log.\n\nDo you want to continue?";
  const std::string moved = "message: " + std::string(kLogMediaMoved);
  struct Case {
    const char* name;
    bool volume_log;
    PresentDrives present;
    std::vector<bool> answers;
    LogLoadEnd end;
    std::string device;
    std::vector<std::string> events;
  };
  // A disk log is matched by identity and a volume log by key and size. When the drive has moved,
  // a yes/no question is asked and the answer decides; a drive that is missing, or of another
  // size, is refused with the moved-media message.
  const std::vector<Case> cases = {
      {"same disk",
       false,
       {{{kCardIdentity, 0, "\\\\.\\PhysicalDrive0"}}, {}},
       {},
       LogLoadEnd::kLoaded,
       "\\\\.\\PhysicalDrive0",
       {}},
      {"disk moved, yes",
       false,
       {{{moved_disk, 2, "\\\\.\\PhysicalDrive2"}}, {}},
       {true},
       LogLoadEnd::kLoaded,
       "\\\\.\\PhysicalDrive2",
       {question_disk}},
      {"disk moved, no",
       false,
       {{{moved_disk, 2, "\\\\.\\PhysicalDrive2"}}, {}},
       {false},
       LogLoadEnd::kRefused,
       "",
       {question_disk}},
      {"disk missing",
       false,
       {{{"Other||X||1||0", 0, "\\\\.\\PhysicalDrive0"}}, {}},
       {},
       LogLoadEnd::kRefused,
       "",
       {moved}},
      {"same volume", true, {{}, {{"\\\\.\\E:|4096", "\\\\.\\E:"}}}, {}, LogLoadEnd::kLoaded, "\\\\.\\E:", {}},
      {"volume of another size", true, {{}, {{"\\\\.\\E:|2048", "\\\\.\\E:"}}}, {}, LogLoadEnd::kRefused, "", {moved}},
      {"volume on another letter, yes",
       true,
       {{}, {{"\\\\.\\G:|4096", "\\\\.\\G:"}}},
       {true},
       LogLoadEnd::kLoaded,
       "\\\\.\\G:",
       {question_letter}},
      {"volume on another letter, no",
       true,
       {{}, {{"\\\\.\\G:|4096", "\\\\.\\G:"}}},
       {},
       LogLoadEnd::kRefused,
       "",
       {question_letter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    ScannedDrive drive = CardPartition();
    PartitionParams params = CardParams("FAT32");
    if (c.volume_log) {
      // Makes this a volume log of E:, so the loader asks for volumes instead of disks.
      drive.kind = kLogicalDriveKind;
      drive.volume_path = "\\\\.\\E:";
    }
    const RecoveredResults results = SmallResults(false, false);
    WriteRecoveryLog(dir / "x.DMC", SourceOf(SearchMode::kBasic, drive, results, *VolumesOf(params)));
    test::ScriptedUi ui;
    // Answers are queued in order; the last case queues none, and its question ends in a refusal.
    for (bool answer : c.answers) ui.AnswerYesNo({answer});
    bool asked_for_volumes = false;
    // Records which kind of drive list the loader asked for, to check that volume logs ask for
    // volumes and disk logs for disks.
    const LogLoad load = Load(test::ReadFile(dir / "x.DMC"), SearchMode::kBasic, ui, [&](bool volumes) {
      asked_for_volumes = volumes;
      return c.present;
    });
    EXPECT_EQ(load.end, c.end);
    EXPECT_EQ(ui.Events(), c.events);
    EXPECT_EQ(asked_for_volumes, c.volume_log);
    if (c.end == LogLoadEnd::kLoaded) {
      EXPECT_EQ(load.log->device_path, c.device);
      // After the disk moves, the loaded partition takes the new disk's number, 2.
      EXPECT_EQ(load.log->partition_params.DiskNumber, c.device == "\\\\.\\PhysicalDrive2" ? 2 : 0);
    }
  }
}

TEST(RecoveryLogFormat, ALogOfTheOtherModeAsksToSwitch) {
  test::TempDir dir;
  const std::string deep = WriteLog(dir / "deep.DMC", kKinds[2]);
  const std::string basic = WriteLog(dir / "basic.DMC", kKinds[0]);
  test::ScriptedUi ui;
  // Answers are consumed one per question in order: yes switches, no refuses, and yes switches the
  // Basic log opened in the Deep window.
  ui.AnswerYesNo({true, false, true});
  EXPECT_EQ(Load(deep, SearchMode::kBasic, ui).end, LogLoadEnd::kSwitchMode);
  EXPECT_EQ(Load(deep, SearchMode::kBasic, ui).end, LogLoadEnd::kRefused);
  const LogLoad to_basic = Load(basic, SearchMode::kDeep, ui);
  EXPECT_EQ(to_basic.end, LogLoadEnd::kSwitchMode);
  // The result names the log's own mode, the one to switch to.
  EXPECT_EQ(to_basic.log_mode, SearchMode::kBasic);
  EXPECT_EQ(ui.Events(), (std::vector<std::string>{"question: " + std::string(kSwitchToDeepQuestion),
                                                   "question: " + std::string(kSwitchToDeepQuestion),
                                                   "question: " + std::string(kSwitchToBasicQuestion)}));
}

// Bytes of a log patched at the first place a pattern appears.
std::string Patched(std::string bytes, const std::string& find, const std::string& replacement) {
  // Only the first occurrence is replaced; a missing pattern fails the test and leaves the bytes
  // as they were.
  const std::size_t at = bytes.find(find);
  EXPECT_NE(at, std::string::npos) << "pattern not in the log";
  if (at != std::string::npos) bytes.replace(at, find.size(), replacement);
  return bytes;
}

std::string Units(const std::string& utf8) { return Utf8ToUtf16Le(utf8); }

// Every way a file can lie ends in the invalid-log message (or, before the magic, the wrong-log
// one) and never in a loaded log, a crash or an allocation the file cannot back.
TEST(RecoveryLogFormat, HostileLogsAreRefused) {
  test::TempDir dir;
  const std::string basic = WriteLog(dir / "basic.DMC", kKinds[0]);
  const std::string deep = WriteLog(dir / "deep.DMC", kKinds[2]);
  const std::string ntfs = WriteLog(dir / "ntfs.DMC", kKinds[1]);
  // Following HandLog::Text: the longest form of the length prefix with all four length bytes at
  // 0xFF, far more than the file holds.
  const std::string four_gib_text = std::string("\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10);
  struct Case {
    const char* name;
    std::string bytes;
    SearchMode window;
    LogLoadEnd end;
  };
  const std::string dcim_line = Units("\tDCIM\r\n");
  const std::string root_item = Utf8ToUtf16Le("Root_Item");
  // Failures up to and including the mode end in kRefused; later ones end in kCorrupt with the
  // corrupted-log message.
  const std::vector<Case> cases = {
      {"empty file", "", SearchMode::kBasic, LogLoadEnd::kRefused},
      {"another magic", Patched(basic, Units("ZYDWIN7SR2015"), Units("ZYDWIN7SR2016")), SearchMode::kBasic,
       LogLoadEnd::kRefused},
      {"mode 7",
       Patched(basic, std::string("\x01\x00\x00\x00\xFF\xFE\xFF\x03", 8),
               std::string("\x07\x00\x00\x00\xFF\xFE\xFF\x03", 8)),
       SearchMode::kBasic, LogLoadEnd::kRefused},
      {"unknown identity kind", Patched(basic, Units("PHY"), Units("XYZ")), SearchMode::kBasic, LogLoadEnd::kCorrupt},
      {"text longer than the file",
       Patched(basic, std::string("\xFF\xFE\xFF\x09", 4) + root_item, four_gib_text + root_item), SearchMode::kBasic,
       LogLoadEnd::kCorrupt},
      {"depth jumps three tabs", Patched(basic, dcim_line, Units("\t\t\tDCIM\r\n")), SearchMode::kBasic,
       LogLoadEnd::kCorrupt},
      {"a second root", Patched(basic, dcim_line, Units("DCIM\r\n")), SearchMode::kBasic, LogLoadEnd::kCorrupt},
      {"no separator", Patched(basic, Units("ZYDWIN7SR2015/:*?\"<>|\r\n"), ""), SearchMode::kBasic,
       LogLoadEnd::kCorrupt},
      {"billion partition rows",
       Patched(deep, std::string("\x02\x00\x00\x00\x00\x00\x00\x00\xFF\xFE\xFF\x04", 12),
               std::string("\x00\xCA\x9A\x3B\x00\x00\x00\x00\xFF\xFE\xFF\x04", 12)),
       SearchMode::kDeep, LogLoadEnd::kCorrupt},
      {"billion file rows",
       Patched(ntfs, Units("ZYDWIN7SR2015/:*?\"<>|\r\n") + std::string("\x02\0\0\0\0\0\0\0", 8),
               Units("ZYDWIN7SR2015/:*?\"<>|\r\n") + std::string("\0\xCA\x9A\x3B\0\0\0\0", 8)),
       SearchMode::kBasic, LogLoadEnd::kCorrupt},
      {"text without its tag",
       Patched(basic, std::string("\xFF\xFE\xFF\x09", 4) + root_item, std::string("\xFE\xFE\xFF\x09", 4) + root_item),
       SearchMode::kBasic, LogLoadEnd::kCorrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptedUi ui;
    const LogLoad load = Load(c.bytes, c.window, ui);
    EXPECT_EQ(load.end, c.end);
    // Every refusal shows exactly one message.
    ASSERT_EQ(ui.Messages().size(), 1u);
    const std::string message = ui.Messages().front();
    if (c.end == LogLoadEnd::kCorrupt) {
      EXPECT_TRUE(message.ends_with(kLogCorrupted)) << message;
    } else {
      EXPECT_TRUE(message == kLogWrongMagic || message == kLogMediaMoved) << message;
    }
  }
  // Cut anywhere before its end, no log loads.
  for (const std::string* bytes : {&basic, &deep, &ntfs}) {
    const SearchMode window = bytes == &deep ? SearchMode::kDeep : SearchMode::kBasic;
    // Every prefix length from 0 up to one byte short is loaded, so no early end of the data is
    // accepted as a whole log.
    for (std::size_t size = 0; size < bytes->size(); ++size) {
      test::ScriptedUi ui;
      ASSERT_NE(Load(bytes->substr(0, size), window, ui).end, LogLoadEnd::kLoaded) << "cut at " << size;
    }
  }
}

// A search never places a folder deeper than a log holds: a chain twice as deep as the limit is
// written as the search placed it and loads back whole, while a log that claims one level more
// than the limit is refused.
TEST(RecoveryLogFormat, OneDepthLimitForWritingAndReading) {
  test::TempDir dir;
  RecoveredResults deep_chain;
  ItemId parent = deep_chain.RootItem();
  // Each folder is the child of the one before, with self 100 + k and parent 99 + k, which is the
  // previous folder's self; the first has parent 0.
  for (std::uint64_t k = 0; k < 2 * kMaxLogTreeDepth; ++k)
    parent = deep_chain.AddFolderNode(parent, "D", 100 + k, 0, 0, k == 0 ? 0 : 99 + k, false, 0);
  const PartitionParams params = CardParams("FAT32");
  WriteRecoveryLog(dir / "deep.DMC", SourceOf(SearchMode::kBasic, CardPartition(), deep_chain, *VolumesOf(params)));
  const std::string bytes = test::ReadFile(dir / "deep.DMC");
  test::ScriptedUi ui;
  const LogLoad load = Load(bytes, SearchMode::kBasic, ui);
  ASSERT_EQ(load.end, LogLoadEnd::kLoaded) << (ui.Messages().empty() ? "" : ui.Messages().front());
  EXPECT_EQ(TreeRows(load.log->results), TreeRows(deep_chain));

  // The deepest line, one tab deeper, under a parent moved one tab deeper too.
  const std::string deepest = Units(std::string(kMaxLogTreeDepth, '\t') + "D\r\n");
  const std::size_t at = bytes.find(deepest);
  ASSERT_NE(at, std::string::npos);
  std::string deeper = bytes;
  const std::string parent_line = Units(std::string(kMaxLogTreeDepth - 1, '\t') + "D\r\n");
  const std::size_t parent_at = deeper.rfind(parent_line, at);
  ASSERT_NE(parent_at, std::string::npos);
  // Both the line and its parent move one tab deeper, so each step is still one tab and the only
  // fault left is a depth one past the limit.
  deeper.replace(at, deepest.size(), Units(std::string(kMaxLogTreeDepth + 1, '\t') + "D\r\n"));
  deeper.replace(parent_at, parent_line.size(), Units(std::string(kMaxLogTreeDepth, '\t') + "D\r\n"));
  test::ScriptedUi refused;
  EXPECT_EQ(Load(deeper, SearchMode::kBasic, refused).end, LogLoadEnd::kCorrupt);
}

// A destination that takes no more (here: a file-size limit, as a full disk does) leaves no log
// behind, and an earlier log of the same name stays as it was.
TEST(RecoveryLogFormat, AFailedWriteLeavesNoLog) {
  test::TempDir dir;
  const fs::path path = dir / "card.DMC";
  test::WriteFile(path, "an earlier log");
  RecoveredResults big;
  const ItemId root = big.RootItem();
  for (std::uint64_t i = 0; i < 2000; ++i)
    big.AddFolderNode(root, "folder " + std::to_string(i), i + 3, 0, 0, 0, false, 0);
  const PartitionParams params = CardParams("FAT32");
  const ScannedDrive drive = CardPartition();
  const auto volumes = VolumesOf(params);
  const LogSource source = SourceOf(SearchMode::kBasic, drive, big, *volumes);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // SIGXFSZ is ignored so that writing past the limit fails with EFBIG, "File too large", instead
  // of ending the process.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  // 2000 folder records are far more than 8192 bytes, so the write is bound to cross the cap.
  small.rlim_cur = 8192;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string failure;
  try {
    WriteRecoveryLog(path, source);
  } catch (const LogWriteError& error) {
    failure = error.what();
  }
  // The limit and the handler are restored before the assertions, so a failed check cannot leave
  // the process capped.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(failure, "The Recovery scanning Log (index of recovered files and folders) could not be saved as \"" +
                         path.string() + "\".\n\nWriting it failed: File too large.");
  EXPECT_EQ(test::ReadFile(path), "an earlier log");
  // Beyond the earlier log being unchanged, no leftover file named with ".part" remains beside it.
  EXPECT_FALSE(fs::exists(path.string() + ".part"));

  // What failed and where, not a bare "No such file or directory".
  const fs::path nowhere = dir / "no such folder" / "x.DMC";
  try {
    WriteRecoveryLog(nowhere, source);
    // Reached only if no exception was thrown.
    ADD_FAILURE() << "written into a folder that does not exist";
  } catch (const LogWriteError& error) {
    // The error names the missing folder, not just the file that could not be created.
    EXPECT_EQ(std::string(error.what()),
              "The Recovery scanning Log (index of recovered files and folders) could not be saved as \"" +
                  nowhere.string() + "\".\n\nThe file could not be created: the folder \"" +
                  (dir / "no such folder").string() + "\" does not exist.");
  }
}

}  // namespace
}  // namespace pellora
