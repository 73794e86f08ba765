// The rescue map of an imaging run drawn as rows of blocks, with the legend of their colours.
#pragma once

#include <QColor>
#include <QWidget>

#include <memory>

#include "storage/rescue_map.hpp"

namespace pellora::gui {

// The colour a block of this status is drawn in.
QColor MapColour(BlockStatus status);

// The drive as rows of small square blocks in reading order, each coloured by the status that
// weighs most in its share of the drive (any unreadable sector shows). Empty (all not tried)
// until a picture of the map is set.
class CMapBar final : public QWidget {
  Q_OBJECT

 public:
  explicit CMapBar(QWidget* parent = nullptr);

  void SetPicture(std::shared_ptr<const MapPicture> picture);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<const MapPicture> picture_;
};

// A row of colour swatches with their names: finished, unreadable, not tried, not trimmed, not
// scraped.
QWidget* MakeMapLegend(QWidget* parent);

}  // namespace pellora::gui
