#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/carving_modes.hpp"
#include "app/definition_paths.hpp"
#include "app/program.hpp"
#include "carving/carved_type_table.hpp"
#include "carving/carving_engine.hpp"
#include "carving/definition_file.hpp"
#include "common/run_stop.hpp"
#include "support/faulty_source.hpp"
#include "support/scripted_ui.hpp"
#include "support/temp_dir.hpp"

namespace pellora::test {

// One entry of a definition file.
inline std::string DefinitionEntry(std::string_view extension, std::uint64_t max_size, std::string_view signature,
                                   int position = 1, std::string_view description = "Test type") {
  return "Extension:." + std::string(extension) + "\nMaximum Size:" + std::to_string(max_size) +
         "\nSignature:" + std::string(signature) + "\nPosition:" + std::to_string(position) +
         "\nReserved:0\nDescription:" + std::string(description) + "\n";
}

inline DefinitionSet Definitions(std::string_view text) {
  DefinitionSet set;
  AddDefinitions(SplitDefinitionLines(text), "test.dll", set);
  return set;
}

// A small medium made of sectors whose bytes carry no signature (neighbouring bytes differ by 7),
// with signatures put where a test wants them, read through a fault plan.
class CarvingFixture : public ::testing::Test {
 protected:
  static constexpr const char* kDrive = "\\\\.\\PhysicalDrive7";

  void MakeMedium(std::uint64_t sectors) {
    bytes_ = std::make_shared<std::vector<std::byte>>(PatternBytes(static_cast<std::size_t>(sectors * 512)));
    AddFaultyDevice(app_.devices, kDrive, bytes_, plan_);
  }
  // Writes hex bytes into the medium at a sector and byte position (1-based, as in the files).
  void Put(std::uint64_t sector, std::string_view hex, int position = 1) {
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      const auto value = static_cast<std::byte>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
      (*bytes_)[static_cast<std::size_t>(sector * 512 + static_cast<std::uint64_t>(position - 1) + i / 2)] = value;
    }
  }
  // The medium's bytes from sector first up to, not including, sector end.
  std::string Sectors(std::uint64_t first, std::uint64_t end) const {
    return std::string(reinterpret_cast<const char*>(bytes_->data()) + first * 512, (end - first) * 512);
  }
  CarvingServices Services() { return {ui_, app_.sectors, app_.reporter, stop_, nullptr, &cut_}; }
  CarvingRange Range(std::uint64_t start, std::uint64_t end) const { return {kDrive, start, end}; }
  std::filesystem::path ModeFolder() const { return root_ / "Pellora" / "Photo Search"; }
  std::string Carved(std::string_view relative) const { return ReadFile(ModeFolder() / relative); }
  bool Exists(std::string_view relative) const { return std::filesystem::exists(ModeFolder() / relative); }
  // Relative paths of every file under the mode folder, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    if (!std::filesystem::exists(ModeFolder())) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ModeFolder()))
      if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), ModeFolder()).string());
    std::sort(files.begin(), files.end());
    return files;
  }

  TempDir dir_;
  std::filesystem::path root_ = dir_.Path();  // the destination folder
  ScriptedUi ui_;
  Program app_{ui_};
  RunStop stop_;
  std::vector<CarvedCut> cut_;  // files the searches cut short
  std::shared_ptr<std::vector<std::byte>> bytes_;
  std::shared_ptr<FaultPlan> plan_ = std::make_shared<FaultPlan>();
};

// A search over a card image made by real tools, as the program runs it: the definition files
// that ship, the photo sets loaded, a fresh destination with its error log.
class CardSearchTest : public ::testing::Test {
 protected:
  void OpenCard(const std::filesystem::path& image) {
    app_.definition_paths = MakeDefinitionPaths(PELLORA_BIN_DIR);
    ASSERT_TRUE(LoadPhotoDefinitions(app_.definition_paths.photo_general, "General", app_.photo_definitions).opened);
    ASSERT_TRUE(LoadPhotoDefinitions(app_.definition_paths.photo_advance, "Advance", app_.photo_definitions).opened);
    app_.reporter.SetLogPath(dir_ / "Error_Log.txt");
    request_.range = {app_.devices.AttachDiskImage(image), 0, std::filesystem::file_size(image) / 512};
    request_.destination = dir_.Path();
  }

  TempDir dir_;
  ScriptedUi ui_;
  Program app_{ui_};
  CarvingRequest request_;
};

// The three carving searches over a card image with the definition files that ship, every type
// ticked and the Thorough pass on: what each search wrote and counted.
class ShippedSearchesTest : public CardSearchTest {
 protected:
  struct Carved {
    std::filesystem::path path;  // below the search's folder: "General/DNG/GNDR00003.DNG"
    std::string content;
  };

  void SetUpImage(const std::filesystem::path& image) {
    OpenCard(image);
    request_.thorough = true;
  }

  // Runs "photo", "video" and "signature" (again into the same destination when run again).
  void RunAll() {
    reports_["photo"] = RunPhotoSearch(app_, request_);
    for (const auto& [mode, search] : {std::pair{SearchMode::kVideo, "video"}, {SearchMode::kSignature, "signature"}}) {
      const SignatureSearchKind kind = SignatureKindFor(app_.definition_paths, mode);
      TypeChecklist checklist;
      ASSERT_TRUE(FillTypeChecklist(kind.general_file, kind.advance_file, 0, checklist).opened);
      checklist.SetAll(true);
      reports_[search] = RunSignatureSearch(app_, kind, checklist, request_);
    }
    carved_.clear();
    for (const auto& [search, report] : reports_) {
      ASSERT_FALSE(report.stopped) << search;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(report.mode_folder))
        if (entry.is_regular_file())
          carved_[search].push_back(
              {std::filesystem::relative(entry.path(), report.mode_folder), ReadFile(entry.path())});
    }
  }

  // The contents of every file a search carved.
  std::vector<std::string> Contents(const std::string& search) const {
    std::vector<std::string> contents;
    if (const auto found = carved_.find(search); found != carved_.end())
      for (const Carved& c : found->second) contents.push_back(c.content);
    return contents;
  }

  std::map<std::string, CarvingReport> reports_;
  std::map<std::string, std::vector<Carved>> carved_;
};

}  // namespace pellora::test
