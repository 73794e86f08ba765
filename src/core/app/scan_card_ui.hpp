// What the searches inside Scan Card tell a person: their progress, and each carved file as it is
// finished; their own messages and questions are not the scan's (it ends with one message of its
// own).
#pragma once

#include <functional>
#include <string_view>

#include "common/ui.hpp"

namespace pellora {

class ScanCardUi final : public Ui {
 public:
  // carved hears each finished carved file's type name.
  ScanCardUi(Ui& person, std::function<void(std::string_view type_name)> carved)
      : person_(person), carved_(std::move(carved)) {}

  // The searches' own messages and end messages speak of their mode: the scan keeps them to itself.
  void ShowMessage(std::string_view, std::string_view) override {}
  void ShowEndMessage(std::string_view) override {}
  // No question of a mode is the person's: each takes the answer that changes nothing.
  bool AskYesNo(std::string_view, bool default_yes) override { return default_yes; }
  bool AskWholeDisk() override { return true; }
  ReplaceAnswer AskReplace(std::string_view, std::string_view) override { return {ReplaceChoice::kRename, true, {}}; }
  LongPathAnswer AskLongPath(std::string_view) override { return {}; }
  SaveCompletedAnswer ShowSaveCompleted(std::string_view) override { return {}; }

  // A card pulled out is the person's to answer; failures are reported to them as everywhere.
  MediaRemovedAnswer AskMediaRemoved() override { return person_.AskMediaRemoved(); }
  void ShowErrorReport(const ErrorReport& report) override { person_.ShowErrorReport(report); }
  void ShowProgress(std::int64_t position, std::int64_t maximum) override { person_.ShowProgress(position, maximum); }
  // The hint line is the scan's own: its step and what it found so far.
  void ShowText(UiText field, std::string_view text) override {
    if (field != UiText::kHint) person_.ShowText(field, text);
  }
  void ShowCurrentSector(std::uint64_t sector) override { person_.ShowCurrentSector(sector); }
  void ShowSectorTotal(std::uint64_t total, SectorTotalForm form) override { person_.ShowSectorTotal(total, form); }
  void ShowSearchRange(std::uint64_t first, std::uint64_t last) override { person_.ShowSearchRange(first, last); }
  SaveButton ShowSaveProgress(const SaveProgress& progress) override { return person_.ShowSaveProgress(progress); }
  void AddThumbnail(std::string_view type_name, std::string_view, std::string_view, const Verdict&) override {
    carved_(type_name);
  }
  void AddRecoveredFile(std::string_view type_name, std::string_view, std::string_view, const Verdict&) override {
    carved_(type_name);
  }
  void ReleaseQuestions() override { person_.ReleaseQuestions(); }

 private:
  Ui& person_;
  std::function<void(std::string_view)> carved_;
};

}  // namespace pellora
