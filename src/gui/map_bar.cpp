// The rescue map of an imaging run drawn as rows of blocks, with the legend of their colours.
#include "map_bar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <utility>
#include <vector>

namespace pellora::gui {

namespace {

// At 9 pixels a block is drawn as an 8-pixel square (fillRect uses kBlock - 1), which leaves a
// 1-pixel gap to its right and below it.
constexpr int kBlock = 9;  // pixels per block, its gap included
// The bar's height is fixed by this count: the size hints give 12 * 9 + 1 = 109 pixels.
constexpr int kRows = 12;

struct LegendEntry {
  BlockStatus status;
  const char* name;
};
// The order here is the order of the swatches in the legend, from left to right.
constexpr LegendEntry kLegend[] = {
    {BlockStatus::kFinished, "Finished"},      {BlockStatus::kBadSector, "Unreadable"},
    {BlockStatus::kNonTried, "Not tried"},     {BlockStatus::kNonTrimmed, "Not trimmed"},
    {BlockStatus::kNonScraped, "Not scraped"},
};

}  // namespace

// A status the switch does not name falls through to the same colour as kNonTried.
QColor MapColour(BlockStatus status) {
  switch (status) {
    case BlockStatus::kFinished:
      return {0x3c, 0xb0, 0x44};
    case BlockStatus::kBadSector:
      return {0xd8, 0x2c, 0x20};
    case BlockStatus::kNonTrimmed:
      return {0xf0, 0xc0, 0x20};
    case BlockStatus::kNonScraped:
      return {0x40, 0x80, 0xe0};
    case BlockStatus::kNonTried:
      break;
  }
  // The colour for blocks that were not tried, and the fallback for any other status.
  return {0x9a, 0x9a, 0x9a};
}

CMapBar::CMapBar(QWidget* parent) : QWidget(parent) {
  setObjectName("map");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CMapBar::SetPicture(std::shared_ptr<const MapPicture> picture) {
  picture_ = std::move(picture);
  update();
}

// Room for 64 columns (576 pixels) by default and 16 at the least; the extra pixel below the last
// row holds that row's gap.
QSize CMapBar::sizeHint() const { return {64 * kBlock, kRows * kBlock + 1}; }
QSize CMapBar::minimumSizeHint() const { return {16 * kBlock, kRows * kBlock + 1}; }

void CMapBar::paintEvent(QPaintEvent*) {
  // Columns are whatever whole blocks fit in the width: 600 pixels give 66 columns and 792 cells.
  // The max keeps at least one column in a very narrow widget.
  const int columns = std::max(1, width() / kBlock);
  const std::size_t cells = static_cast<std::size_t>(columns) * kRows;
  // With no picture set, every cell is drawn as not tried.
  std::vector<BlockStatus> statuses(cells, BlockStatus::kNonTried);
  if (picture_) statuses = picture_->Bar(cells);
  QPainter painter(this);
  // The loop covers the statuses that Bar returned, which is not always the count of cells that
  // was asked for.
  for (std::size_t cell = 0; cell < statuses.size(); ++cell) {
    // Cells run in reading order. With 66 columns, cell 70 is in column 4 of row 1, so it is drawn
    // at x 36, y 9.
    const int x = static_cast<int>(cell % static_cast<std::size_t>(columns)) * kBlock;
    const int y = static_cast<int>(cell / static_cast<std::size_t>(columns)) * kBlock;
    painter.fillRect(x, y, kBlock - 1, kBlock - 1, MapColour(statuses[cell]));
  }
}

QWidget* MakeMapLegend(QWidget* parent) {
  auto* legend = new QWidget(parent);
  legend->setObjectName("legend");
  auto* row = new QHBoxLayout(legend);
  row->setContentsMargins(0, 0, 0, 0);
  for (const LegendEntry& entry : kLegend) {
    auto* swatch = new QLabel(legend);
    // Each swatch is 12 pixels square, a little larger than a block of the bar.
    swatch->setFixedSize(kBlock + 3, kBlock + 3);
    // The swatch takes the same colour as the bar, through a style sheet that uses the colour's
    // #rrggbb name.
    swatch->setStyleSheet("background-color: " + MapColour(entry.status).name() + ";");
    row->addWidget(swatch);
    row->addWidget(new QLabel(entry.name, legend));
    row->addSpacing(12);
  }
  row->addStretch();
  return legend;
}

}  // namespace pellora::gui
