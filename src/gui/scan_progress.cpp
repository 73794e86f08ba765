// The progress area of a scanning window: the bar, the sectors, the status line and the hint.
#include "scan_progress.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cstdint>

#include "common/ui.hpp"
#include "qt_ui.hpp"

namespace pellora::gui {

namespace {

// Gives the new label, owned by parent, an object name by which findChild can reach it; its text
// comes later from ShowText or the progress handler.
QLabel* NamedLabel(const QString& name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  return label;
}

}  // namespace

CScanProgress::CScanProgress(CQtUi& ui, QWidget* parent) : QWidget(parent) {
  auto* texts = new QGridLayout(this);
  texts->setContentsMargins(0, 0, 0, 0);
  bar_ = new QProgressBar(this);
  bar_->setObjectName("progress");
  bar_->setValue(0);
  texts->addWidget(bar_, 0, 0, 1, 4);
  texts->addWidget(new QLabel("Searching from sectors", this), 1, 0);
  current_sector_ = NamedLabel("current sector", this);
  texts->addWidget(current_sector_, 1, 1);
  total_sectors_ = NamedLabel("total sectors", this);
  texts->addWidget(total_sectors_, 1, 2);
  search_range_ = NamedLabel("search range", this);
  texts->addWidget(search_range_, 1, 3, Qt::AlignRight);
  status_ = NamedLabel("status", this);
  status_->setWordWrap(true);
  texts->addWidget(status_, 2, 0, 1, 3);
  time_left_ = NamedLabel("time left", this);
  time_left_->hide();  // the row keeps the height it had without it
  texts->addWidget(time_left_, 2, 3, Qt::AlignRight);
  hint_ = NamedLabel("hint", this);
  hint_->setWordWrap(true);
  texts->addWidget(hint_, 3, 0, 1, 4);
  // Column 2 takes all spare width, so the search range and the time left in column 3 sit at the
  // right edge.
  texts->setColumnStretch(2, 1);

  connect(&ui, &CQtUi::ProgressChanged, this, [this](qint64 position, qint64 maximum) {
    if (bar_held_) return;
    // QProgressBar takes int: maximum and position are clamped to 0..INT32_MAX, so a count above
    // INT32_MAX does not wrap to a negative value and a negative report shows as 0.
    bar_->setRange(0, static_cast<int>(std::clamp<qint64>(maximum, 0, INT32_MAX)));
    bar_->setValue(static_cast<int>(std::clamp<qint64>(position, 0, INT32_MAX)));
    // The estimate is fed only while the time left is shown; reports from before that never enter
    // it.
    if (!time_left_shown_) return;
    const auto now = TimeLeftEstimate::Clock::now();
    estimate_.Feed(static_cast<std::uint64_t>(std::max<qint64>(position, 0)),
                   static_cast<std::uint64_t>(std::max<qint64>(maximum, 0)), now);
    const std::optional<std::chrono::seconds> left = estimate_.Left(now);
    time_left_->setText(left ? QString::fromStdString(TimeLeftText(*left)) : QString());
    // Until the estimate gives a value, the label stays hidden and empty.
    time_left_->setVisible(left.has_value());
  });
  connect(&ui, &CQtUi::TextChanged, this, &CScanProgress::ShowText);
}

void CScanProgress::SetTimeLeftShown(bool shown) {
  time_left_shown_ = shown;
  // Starting the estimate over drops the rate measured before the change.
  estimate_.Reset();
  time_left_->clear();
  time_left_->hide();
}

void CScanProgress::ShowText(int field, const QString& text) {
  switch (static_cast<UiText>(field)) {
    case UiText::kStatus:
      status_->setText(text);
      break;
    case UiText::kHint:
      hint_->setText(text);
      break;
    case UiText::kCurrentSector:
      current_sector_->setText(text);
      break;
    case UiText::kTotalSectors:
      total_sectors_->setText(text);
      break;
    case UiText::kSearchRange:
      search_range_->setText(text);
      break;
    // Save totals have no label in this area and are ignored here.
    case UiText::kSaveTotals:
      break;
  }
}

}  // namespace pellora::gui
