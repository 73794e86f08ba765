// Scan Card over cards made by real tools, intact and after a bad day (formatted again, boot regions
// wiped, partition table gone): every file The Sleuth Kit listed before the damage, or the best of
// Basic and Deep Search finds, comes back by name, and carving finds none of them again.

#include "app/scan_card.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "app/load_drives.hpp"
#include "app/modes.hpp"
#include "search/basic_search.hpp"
#include "search/content_verdicts.hpp"
#include "search/deep_search.hpp"
#include "support/exfat_image.hpp"
#include "support/fls_oracle.hpp"
#include "support/scripted_ui.hpp"
#include "support/temp_dir.hpp"

namespace pellora {
namespace {

using test::ExfatFixture;
using test::kExfatCardPartitionStart;

// A file by its name and size: what survives a format, whichever folder it is then found in.
using NameAndSize = std::multiset<std::pair<std::string, std::uint64_t>>;

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Zeroes count sectors from first of an image file.
void WipeSectors(const std::filesystem::path& image, std::uint64_t first, std::uint64_t count) {
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(first * 512));
  const std::string zeros(count * 512, '\0');
  file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

// A copy of a card image attached to a program that lists it and scans it as Scan Card does.
class ScanCardTest : public ::testing::Test {
 protected:
  ScanCardResult Scan(const std::filesystem::path& fixture,
                      const std::function<void(const std::filesystem::path&)>& damage = {}) {
    const std::filesystem::path image = dir_ / "card.img";
    std::filesystem::copy_file(fixture, image, std::filesystem::copy_options::overwrite_existing);
    if (damage) damage(image);
    const DefinitionPaths paths = MakeDefinitionPaths(PELLORA_BIN_DIR);
    app_.definition_paths = paths;
    LoadPhotoDefinitions(paths.photo_general, "General", app_.photo_definitions);
    LoadPhotoDefinitions(paths.photo_advance, "Advance", app_.photo_definitions);
    path_ = app_.devices.AttachDiskImage(image);
    StartMode(app_, SearchMode::kBasic);
    LoadDrives(app_, SearchMode::kBasic, false);
    const auto item = app_.drive_listing.tree.FindDrive(path_);
    EXPECT_TRUE(item.has_value());
    auto request = BeginScanCard(app_, item.value_or(-1), dir_ / "carved", 0);
    EXPECT_TRUE(request.has_value());
    if (!request) return {};
    std::vector<ScanStep> steps;
    const ScanCardServices services{
        .sectors = app_.sectors, .ui = ui_, .reporter = app_.reporter, .progress = [&](const ScanProgress& p) {
          if (steps.empty() || steps.back() != p.step) steps.push_back(p.step);
        }};
    ScanCardResult result = RunScanCard(*request, services, {});
    steps_ = steps;
    return result;
  }

  // The best of what Basic Search of the partition and Deep Search of the whole card for exFAT
  // find on the image the last scan read: the mode a person would have had to pick.
  NameAndSize BestOfModes() {
    NameAndSize best;
    const auto take = [&](RecoveredResults& bound, FoundVolumes* volumes) {
      if (volumes == nullptr) return;
      volumes->Bind(bound);
      std::vector<MediumRun> claimed;
      NameAndSize found;
      for (const ScanNamedFile& file :
           ListFoundFiles(*volumes, bound, {app_.sectors, nullptr, {}}, ScanKinds{}, 0, claimed))
        found.insert({file.row.name, file.row.size});
      if (found.size() > best.size()) best = std::move(found);
    };
    const std::uint64_t sectors = app_.devices.Open(path_, nullptr)->SizeBytes() / 512;
    PartitionParams partition;
    partition.FileSystemName = "exFAT";
    partition.StartSector = partition.RangeStart = kExfatCardPartitionStart;
    partition.EndSector = partition.RangeEnd = sectors;
    partition.ReadLimitBytes = sectors * 512;
    BasicSearchResult basic = RunBasicSearch({path_, partition}, app_.sectors, ui_, app_.reporter, {});
    if (basic.outcome.scanned) take(basic.results, basic.volumes.get());
    DeepSearchRequest deep{path_, 0, sectors, FileSystemKind::kExfat, sectors * 512, 0, {}};
    DeepSearchResult found = RunDeepSearch(deep, app_.sectors, ui_, app_.reporter, {});
    take(found.results, found.volumes.get());
    return best;
  }

  static NameAndSize NamesAndSizes(const ScanCardResult& result) {
    NameAndSize names;
    for (const ScanNamedFile& file : result.named) names.insert({file.row.name, file.row.size});
    return names;
  }

  static test::FoundTree NamedTree(const ScanCardResult& result) {
    test::FoundTree tree;
    for (const ScanNamedFile& file : result.named)
      tree[file.folder.empty() ? file.row.name : file.folder + "/" + file.row.name] = {
          .folder = false, .size = file.row.size, .deleted = file.row.deleted};
    return tree;
  }

  static test::FoundTree FlsFiles() {
    test::FoundTree files;
    const std::string listing =
        test::ReadFile(std::filesystem::path(PELLORA_SOURCE_DIR) / "tests/fixtures/exfat/exfat-card.fls.txt");
    for (auto& [path, found] : test::FlsTreeOfListing(listing))
      if (!found.folder) files[path] = found;
    return files;
  }

  // No carved file starts where a file found by name lies.
  static void ExpectNothingCarvedTwice(const ScanCardResult& result) {
    for (const ScanCarvedFile& carved : result.carved) {
      const auto inside = std::find_if(result.claimed.begin(), result.claimed.end(), [&](const MediumRun& run) {
        return carved.record.medium_offset >= run.offset && carved.record.medium_offset < run.offset + run.length;
      });
      EXPECT_EQ(inside, result.claimed.end()) << carved.record.path << " lies inside a named file";
    }
  }

  test::TempDir dir_;
  test::ScriptedUi ui_;
  Program app_{ui_};
  std::string path_;
  std::vector<ScanStep> steps_;
};

TEST_F(ScanCardTest, AnIntactCardGivesEveryFileFlsListsByItsPathAndCarvesNoneOfThemAgain) {
  const ScanCardResult result = Scan(ExfatFixture("exfat-card.img"));
  ASSERT_EQ(result.parts.size(), 1u);
  EXPECT_EQ(result.parts[0].road, ScanRoad::kBasic);
  const test::FoundTree ours = NamedTree(result);
  for (const auto& [path, found] : FlsFiles()) {
    const auto at = ours.find(path);
    ASSERT_NE(at, ours.end()) << path;
    EXPECT_EQ(at->second, found) << path;
  }
  EXPECT_FALSE(result.claimed.empty());
  ExpectNothingCarvedTwice(result);
  // Its photos are decoded as the listing of a search decodes them: none is left unchecked.
  for (const ScanNamedFile& file : result.named) {
    if (!HasContentCheck(file.row) || file.row.deleted) continue;
    EXPECT_NE(file.verdict.kind, VerdictKind::kUnchecked) << file.folder << "/" << file.row.name;
  }
  // Every photo the card holds was found by name: carving finds no photo of it again.
  for (const ScanCarvedFile& carved : result.carved) EXPECT_NE(carved.kind, ScanKind::kPhoto) << carved.record.path;
  EXPECT_THAT(steps_,
              ::testing::ElementsAre(ScanStep::kPartitions, ScanStep::kBasic, ScanStep::kCarving, ScanStep::kDone));
  EXPECT_EQ(result.counts.Files(), result.named.size() + result.carved.size());
}

// The card after a bad day: the road the scan takes, and every file the best mode finds found again.
struct Damage {
  std::string name;
  std::string fixture;
  std::function<void(const std::filesystem::path&)> apply;
  ScanRoad road;
  bool root_rewritten = false;  // a format wrote a new root over the old one's entries
};

class DamagedCardTest : public ScanCardTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedCardTest, FindsByNameWhatTheBestModeFindsAndCarvesNoneOfItAgain) {
  const ScanCardResult result = Scan(ExfatFixture(GetParam().fixture), GetParam().apply);
  ASSERT_FALSE(result.parts.empty());
  EXPECT_EQ(result.parts[0].road, GetParam().road);
  const NameAndSize ours = NamesAndSizes(result);
  const NameAndSize best = BestOfModes();
  EXPECT_FALSE(best.empty());
  std::vector<std::pair<std::string, std::uint64_t>> missing;
  std::set_difference(best.begin(), best.end(), ours.begin(), ours.end(), std::back_inserter(missing));
  EXPECT_THAT(missing, ::testing::IsEmpty());
  // What fls listed before the damage comes back, by name and size (but what the root listed
  // where a format wrote over it).
  NameAndSize fls;
  for (const auto& [path, found] : FlsFiles())
    if (!GetParam().root_rewritten || path.find('/') != std::string::npos) fls.insert({BaseName(path), found.size});
  missing.clear();
  std::set_difference(fls.begin(), fls.end(), ours.begin(), ours.end(), std::back_inserter(missing));
  EXPECT_THAT(missing, ::testing::IsEmpty());
  ExpectNothingCarvedTwice(result);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, DamagedCardTest,
    ::testing::Values(Damage{"QuickFormatted", "exfat-card-quick-format.img", {}, ScanRoad::kBasic, true},
                      Damage{
                          "BootRegionsWiped", "exfat-card.img",
                          [](const std::filesystem::path& image) { WipeSectors(image, kExfatCardPartitionStart, 24); },
                          ScanRoad::kDeep},
                      Damage{"NoPartitionTable", "exfat-card.img",
                             [](const std::filesystem::path& image) { WipeSectors(image, 0, 1); }, ScanRoad::kDeep}),
    [](const ::testing::TestParamInfo<Damage>& card) { return card.param.name; });

}  // namespace
}  // namespace pellora
