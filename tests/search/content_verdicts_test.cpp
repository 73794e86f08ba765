#include "search/content_verdicts.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "search/basic_search.hpp"
#include "search/file_list_filler.hpp"
#include "search/recovered_file_preview.hpp"
#include "support/fat_image.hpp"
#include "support/faulty_source.hpp"
#include "support/recording_launcher.hpp"
#include "support/scripted_ui.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

std::string Photo(const char* name) {
  return test::ReadFile(std::filesystem::path(PELLORA_SOURCE_DIR) / "tests/fixtures/jpeg" / name);
}

// A Basic Search of the image as the only drive, its whole volume validated as FAT32.
struct Searched {
  test::ScriptedUi ui;
  AppState app{ui};
  std::vector<FileListRow> rows;  // the root's lines, with their verdicts

  explicit Searched(const std::filesystem::path& image) {
    const std::string bytes = test::ReadFile(image);
    auto medium = std::make_shared<std::vector<std::byte>>(bytes.size());
    std::memcpy(medium->data(), bytes.data(), bytes.size());
    test::AddFaultyDevice(app.devices, "\\\\.\\PhysicalDrive0", medium, std::make_shared<test::FaultPlan>());
    app.current_device_path = "\\\\.\\PhysicalDrive0";
    app.mode.Set(SearchMode::kBasic);
    PartitionParams& p = app.selection;
    p.FileSystemName = "FAT32";
    p.EndSector = p.RangeEnd = bytes.size() / 512;
    p.ReadLimitBytes = bytes.size();
    RunBasicSearch(app, {});
    rows = FillFileList(app, app.results.tree.FirstItem());
    CheckAllRows(app, rows);
  }

  const FileListRow& Line(std::string_view name) const {
    for (const FileListRow& row : rows)
      if (row.name == name) return row;
    std::string names;
    for (const FileListRow& row : rows) names += " " + row.name;
    throw std::runtime_error("no line " + std::string(name) + " among" + names);
  }
};

// Photos live and deleted, cut, spoilt inside, and files no check speaks of: each line's verdict
// comes from decoding the bytes its extents give, as saving would write them.
TEST(ContentVerdicts, EveryPhotoOfTheListIsDecodedFromWhatItsExtentsGive) {
  test::TempDir dir;
  test::FatImage image(dir / "v.img", 32, 1, 40);
  const std::string whole = Photo("camera.jpg");
  std::string spoilt = Photo("baseline.jpg");
  std::memset(spoilt.data() + spoilt.size() / 2, 0x5a, 2048);
  image.Put("whole.jpg", whole);
  image.Put("progressive.JPEG", Photo("progressive-restart.jpg"));
  image.Put("cut.jpg", whole.substr(0, whole.size() * 2 / 3));
  image.Put("spoilt.jpg", spoilt);
  image.Put("named.jpg", std::string(5000, 'x'));  // not a JPEG at all: nothing to decode
  image.Put("notes.txt", "minutes of the meeting");
  image.Put("gone.jpg", Photo("restart-rows.jpg"));
  image.Delete("gone.jpg");  // its clusters follow each other: the guess from its first is right

  const Searched searched(image.Path());
  const struct {
    const char* name;
    std::optional<VerdictKind> kind;  // nullopt: no check ran
  } kCases[] = {
      {"whole.jpg", VerdictKind::kWhole},     {"progressive.JPEG", VerdictKind::kWhole},
      {"cut.jpg", VerdictKind::kDamaged},     {"spoilt.jpg", VerdictKind::kDamaged},
      {"named.jpg", VerdictKind::kUnchecked}, {"notes.txt", std::nullopt},
      {"_one.jpg", VerdictKind::kWhole},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::optional<Verdict>& verdict = searched.Line(c.name).verdict;
    ASSERT_EQ(verdict.has_value(), c.kind.has_value());
    if (!c.kind) continue;
    EXPECT_EQ(verdict->kind, *c.kind);
    if (*c.kind == VerdictKind::kDamaged) {
      EXPECT_GT(CheckedShare(*verdict), 0.0);
      EXPECT_LT(CheckedShare(*verdict), 1.0);
      EXPECT_FALSE(verdict->detail.empty());
    }
  }
}

// Where mtools looks for free clusters next (the FSInfo sector's hint): cluster `next` on.
void StartAllocationAt(const std::filesystem::path& image, std::uint32_t next) {
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(512 + 0x1EC);
  const std::uint32_t hint = next - 1;
  char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((hint >> (8 * i)) & 0xFF);
  file.write(bytes, 4);
}

// A deleted photo written around a text file that stays: the guess from its first cluster runs into
// that file and breaks; the piece search finds the rest among the free clusters, the list says
// whole, and saving writes the photo as it was.
TEST(ContentVerdicts, DeletedPhotoInTwoPiecesIsRebuiltForItsVerdictAndItsSave) {
  test::TempDir dir;
  test::FatImage image(dir / "v.img", 32, 1, 40);  // 512-byte clusters: root 2, then 3, 4, ...
  std::string noise;
  while (noise.size() < 8192) noise += "minutes of the meeting, budget 2026, final draft; ";
  noise.resize(8192);
  image.Put("gap1.bin", noise.substr(0, 512));  // cluster 3
  image.Put("hole.bin", noise);                 // clusters 4-19: past the photo's headers
  image.Put("gap2.bin", noise.substr(0, 512));  // cluster 20
  image.Delete("hole.bin");
  StartAllocationAt(image.Path(), 4);
  const std::string photo = Photo("camera.jpg");
  image.Put("frag.jpg", photo);  // clusters 4-19, then 21 on
  image.Delete("frag.jpg");

  Searched searched(image.Path());
  const FileListRow& line = searched.Line("_rag.jpg");
  ASSERT_TRUE(line.verdict);
  EXPECT_EQ(line.verdict->kind, VerdictKind::kWhole) << line.verdict->detail;
  EXPECT_EQ(line.verdict->detail, "rebuilt from 2 pieces");

  searched.app.temp_folder = dir / "open";
  std::filesystem::create_directories(searched.app.temp_folder);
  searched.app.launcher = std::make_shared<test::RecordingLauncher>();
  const auto copy = OpenRecoveredFile(searched.app, line);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(test::ReadFile(*copy) == photo);
}

}  // namespace
}  // namespace pellora
