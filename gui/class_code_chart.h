#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "report/run_report.h"

class QPainter;

namespace qelvo {

/// The run report's chart of records by class code, drawn by the toolkit: the window's text
/// view shows no SVG. The same bars on the same scale as the HTML report's chart (from
/// classCodeBars and chartScale), many codes in two columns.
class ClassCodeChart {
 public:
  using Bars = std::vector<std::pair<std::string, std::uint64_t>>;

  /// The colour of a bar; "999Z" stands out in its own.
  static constexpr QRgb kBarColour = 0xff2f6fa8;
  static constexpr QRgb kUngroupedColour = 0xffb42318;

  /// `font` is the text view's, which the numbers take; the codes are set in a fixed-width
  /// font of its size.
  ClassCodeChart(Bars bars, const QFont& font);

  [[nodiscard]] const Bars& bars() const { return bars_; }
  [[nodiscard]] ChartScale scale() const { return scale_; }
  /// The chart's size in device-independent pixels.
  [[nodiscard]] QSize size() const;
  /// Where bar `i` is drawn, and the track it lies in: from 0 to the scale's end.
  [[nodiscard]] QRectF bar(std::size_t i) const;
  [[nodiscard]] QRectF track(std::size_t i) const;

  /// Draws the chart with its top-left corner at the painter's origin.
  void paint(QPainter& painter) const;
  /// The chart on white, for a screen of the given device pixel ratio.
  [[nodiscard]] QImage image(qreal devicePixelRatio) const;

 private:
  Bars bars_;
  ChartScale scale_;
  QFont numberFont_;
  QFont codeFont_;
  int columns_ = 1;
  int rows_ = 0;
  int top_ = 0;          // the scale's numbers stand above it
  int rowHeight_ = 0;
  int barHeight_ = 0;
  int labelWidth_ = 0;   // the code, left of its bars
  int roomWidth_ = 0;    // the count, right of the longest bar
  int columnWidth_ = 0;
};

}  // namespace qelvo
