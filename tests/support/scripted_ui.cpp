/*
 * A Ui test double that records what the code under test shows and answers its questions from
 * scripts. Every method takes the one mutex, so worker threads can call in while the test thread
 * reads the copies the getters return. Each kind of question takes its answers from its own FIFO
 * queue, filled by the matching Answer* method, and falls back to a default when that queue is
 * empty. Most calls also append a readable line to events_, keeping their order across kinds.
 * AskReplace can block on released_ until ReleaseQuestions, and ShowSaveProgress calls the test's
 * callback with the lock released.
 */
#include "support/scripted_ui.hpp"

namespace pellora::test {

namespace {

// The next scripted answer, or the fallback when none is left.
template <typename T>
T TakeNext(std::deque<T>& answers, T fallback) {
  // Copies the front answer before popping it. An empty queue yields the fallback, so tests need
  // script only the answers they care about.
  if (answers.empty()) return fallback;
  T answer = answers.front();
  answers.pop_front();
  return answer;
}

}  // namespace

void ScriptedUi::AnswerYesNo(std::initializer_list<bool> answers) {
  const std::lock_guard lock(mutex_);
  // Appends, so several calls queue answers in the order they were made.
  answers_.insert(answers_.end(), answers);
}

void ScriptedUi::AnswerMediaRemoved(std::initializer_list<MediaRemovedAnswer> answers) {
  const std::lock_guard lock(mutex_);
  media_answers_.insert(media_answers_.end(), answers);
}

std::string ScriptedUi::LastText(UiText field) const {
  const std::lock_guard lock(mutex_);
  const auto found = texts_.find(field);
  // Uses find rather than operator[], so asking about a field never shown returns an empty string
  // and adds nothing to the map.
  return found == texts_.end() ? std::string() : found->second;
}

std::vector<std::string> ScriptedUi::CarvedFiles() const {
  const std::lock_guard lock(mutex_);
  return carved_files_;
}

std::vector<VerdictKind> ScriptedUi::CarvedVerdicts() const {
  const std::lock_guard lock(mutex_);
  return carved_verdicts_;
}

void ScriptedUi::AnswerWholeDisk(std::initializer_list<bool> answers) {
  const std::lock_guard lock(mutex_);
  whole_disk_answers_.insert(whole_disk_answers_.end(), answers);
}

bool ScriptedUi::AskWholeDisk() {
  const std::lock_guard lock(mutex_);
  events_.push_back("whole disk: " + std::string(kWholeDiskPromptText));
  // Once the queue is empty this answers false.
  return TakeNext(whole_disk_answers_, false);
}

std::vector<std::string> ScriptedUi::Events() const {
  const std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> ScriptedUi::Messages() const {
  const std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<ErrorReport> ScriptedUi::Reports() const {
  const std::lock_guard lock(mutex_);
  return reports_;
}

std::int64_t ScriptedUi::LastProgress() const {
  const std::lock_guard lock(mutex_);
  return position_;
}

std::int64_t ScriptedUi::LastMaximum() const {
  const std::lock_guard lock(mutex_);
  return maximum_;
}

// The caption is ignored; only the text is logged and kept.
void ScriptedUi::ShowMessage(std::string_view text, std::string_view) {
  const std::lock_guard lock(mutex_);
  events_.push_back("message: " + std::string(text));
  messages_.emplace_back(text);
}

bool ScriptedUi::AskYesNo(std::string_view text, bool default_yes) {
  const std::lock_guard lock(mutex_);
  events_.push_back("question: " + std::string(text));
  // When no scripted answer is left, the caller's default_yes is returned.
  return TakeNext(answers_, default_yes);
}

void ScriptedUi::ShowErrorReport(const ErrorReport& report) {
  const std::lock_guard lock(mutex_);
  // Only the error code goes into the event line; the full report is kept in reports_.
  events_.push_back("report: " + report.error_code);
  reports_.push_back(report);
}

void ScriptedUi::ShowEndMessage(std::string_view text) {
  const std::lock_guard lock(mutex_);
  // The end message appears only in events_, not in messages_.
  events_.push_back("end: " + std::string(text));
}

void ScriptedUi::ShowProgress(std::int64_t position, std::int64_t maximum) {
  const std::lock_guard lock(mutex_);
  // Only the latest pair is kept; earlier progress is overwritten.
  position_ = position;
  maximum_ = maximum;
}

void ScriptedUi::ShowText(UiText field, std::string_view text) {
  const std::lock_guard lock(mutex_);
  texts_[field] = std::string(text);
}

MediaRemovedAnswer ScriptedUi::AskMediaRemoved() {
  const std::lock_guard lock(mutex_);
  events_.emplace_back("media-removed");
  // A default-constructed MediaRemovedAnswer is returned when the script runs out.
  return TakeNext(media_answers_, MediaRemovedAnswer{});
}

void ScriptedUi::ShowCurrentSector(std::uint64_t sector) {
  const std::lock_guard lock(mutex_);
  texts_[UiText::kCurrentSector] = CurrentSectorText(sector);
}

void ScriptedUi::ShowSectorTotal(std::uint64_t total, SectorTotalForm form) {
  const std::lock_guard lock(mutex_);
  texts_[UiText::kTotalSectors] = SectorTotalText(total, form);
}

void ScriptedUi::ShowSearchRange(std::uint64_t first, std::uint64_t last) {
  const std::lock_guard lock(mutex_);
  texts_[UiText::kSearchRange] = SearchRangeText(first, last);
}

void ScriptedUi::AddThumbnail(std::string_view, std::string_view file_path, std::string_view file_name,
                              const Verdict& verdict) {
  const std::lock_guard lock(mutex_);
  events_.push_back("thumbnail: " + std::string(file_name));
  // The full path is stored, not the name. Note that this method takes path before name, while
  // AddRecoveredFile takes name before path.
  carved_files_.emplace_back(file_path);
  carved_verdicts_.push_back(verdict.kind);
}

void ScriptedUi::AddRecoveredFile(std::string_view type_name, std::string_view file_name, std::string_view file_path,
                                  const Verdict& verdict) {
  const std::lock_guard lock(mutex_);
  events_.push_back("recovered: " + std::string(type_name) + " " + std::string(file_name));
  carved_files_.emplace_back(file_path);
  carved_verdicts_.push_back(verdict.kind);
}

void ScriptedUi::AnswerReplace(std::initializer_list<ReplaceAnswer> answers) {
  const std::lock_guard lock(mutex_);
  replace_answers_.insert(replace_answers_.end(), answers);
}

void ScriptedUi::AnswerLongPath(std::initializer_list<LongPathAnswer> answers) {
  const std::lock_guard lock(mutex_);
  long_path_answers_.insert(long_path_answers_.end(), answers);
}

void ScriptedUi::AnswerSaveCompleted(SaveCompletedAnswer answer) {
  const std::lock_guard lock(mutex_);
  // Replaces any earlier answer; every later completion window gets this same one.
  completed_answer_ = answer;
}

void ScriptedUi::OnSaveProgress(std::function<SaveButton(const SaveProgress&)> press) {
  const std::lock_guard lock(mutex_);
  press_ = std::move(press);
}

std::vector<SaveProgress> ScriptedUi::SaveReports() const {
  const std::lock_guard lock(mutex_);
  return save_reports_;
}

// The callback is copied under the lock and called after the lock is released. A callback that
// calls back into this object, such as SaveReports or ReleaseQuestions, therefore does not
// deadlock on the non-recursive mutex.
SaveButton ScriptedUi::ShowSaveProgress(const SaveProgress& progress) {
  std::function<SaveButton(const SaveProgress&)> press;
  {
    const std::lock_guard lock(mutex_);
    save_reports_.push_back(progress);
    press = press_;
  }
  // Without a callback, no button is pressed.
  return press ? press(progress) : SaveButton::kNone;
}

ReplaceAnswer ScriptedUi::AskReplace(std::string_view existing_path, std::string_view proposed_path) {
  std::unique_lock lock(mutex_);
  events_.push_back("replace: " + std::string(existing_path) + " -> " + std::string(proposed_path));
  // After ReleaseQuestions, this path is taken even when windows are not held. The wait then
  // returns at once and every later replace window answers Cancel.
  if (hold_replace_ || questions_released_) {
    waiting_in_replace_ = true;
    // The wait gives up the mutex while blocked, so WaitingInReplace and ReleaseQuestions can take
    // it meanwhile.
    released_.wait(lock, [this] { return questions_released_; });
    waiting_in_replace_ = false;
    events_.emplace_back("replace released");
    return {.choice = ReplaceChoice::kCancel, .apply_to_all = false, .new_path = {}};
  }
  // ReplaceAnswer{} is the fallback once the scripted answers are used up.
  return TakeNext(replace_answers_, ReplaceAnswer{});
}

void ScriptedUi::HoldReplaceWindows() {
  const std::lock_guard lock(mutex_);
  hold_replace_ = true;
}

bool ScriptedUi::WaitingInReplace() const {
  const std::lock_guard lock(mutex_);
  return waiting_in_replace_;
}

void ScriptedUi::ReleaseQuestions() {
  {
    const std::lock_guard lock(mutex_);
    // The flag is set under the lock, so a waiter checking the predicate cannot miss it between
    // its check and its sleep.
    questions_released_ = true;
  }
  released_.notify_all();
}

LongPathAnswer ScriptedUi::AskLongPath(std::string_view path) {
  const std::lock_guard lock(mutex_);
  events_.push_back("long path: " + std::string(path));
  return TakeNext(long_path_answers_, LongPathAnswer{});
}

SaveCompletedAnswer ScriptedUi::ShowSaveCompleted(std::string_view text) {
  const std::lock_guard lock(mutex_);
  events_.push_back("save completed: " + std::string(text));
  // Every call returns the same stored answer; nothing is consumed.
  return completed_answer_;
}

}  // namespace pellora::test
