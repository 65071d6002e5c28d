/*
 * Lays out and draws a horizontal bar chart of counts per code. The constructor picks the scale
 * and measures both fonts once, and all later geometry comes from those stored numbers. A bar's
 * place starts as its track, the full length of the scale, which is then shortened in proportion
 * to its count. Painting goes from back to front, grid lines first, then axes, then the rows, and
 * the image is the same painting on a white picture.
 */
#include "gui/class_code_chart.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "report/number_format.h"

namespace qelvo {

namespace {

constexpr int kWidth = 760;  // as the HTML report's chart
constexpr QRgb kGridColour = 0xffd0d7de;
constexpr QRgb kAxisColour = 0xff59636e;
constexpr QRgb kTextColour = 0xff1b1f24;

/// More codes than this stand in two columns, so that the chart stays short.
constexpr std::size_t kOneColumnCodes = 30;

QString text(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

/// A count as the HTML report's chart writes it.
QString count(std::uint64_t n) { return text(withThousandsSeparators(n)); }

}  // namespace

ClassCodeChart::ClassCodeChart(Bars bars, const QFont& font) : bars_(std::move(bars)), numberFont_(font) {
  // Starting at 1 gives the scale a count above zero even when there are no bars or all counts are
  // zero.
  std::uint64_t highest = 1;
  for (const auto& [code, n] : bars_) highest = std::max(highest, n);
  scale_ = chartScale(highest);

  codeFont_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // A font sized in points reports a pixel size of -1, so the size is copied in whichever unit the
  // font uses.
  if (font.pixelSize() > 0) {
    codeFont_.setPixelSize(font.pixelSize());
  } else {
    codeFont_.setPointSizeF(font.pointSizeF());
  }
  const QFontMetrics numbers(numberFont_);
  const QFontMetrics codes(codeFont_);
  int widestCode = 0;
  for (const auto& [code, n] : bars_) widestCode = std::max(widestCode, codes.horizontalAdvance(text(code)));

  columns_ = bars_.size() > kOneColumnCodes ? 2 : 1;
  // Rounds up so that an odd code still gets a row: 31 codes in two columns make (31 + 1) / 2 = 16
  // rows, the second column holding 15.
  rows_ = static_cast<int>((bars_.size() + static_cast<std::size_t>(columns_) - 1) / static_cast<std::size_t>(columns_));
  top_ = numbers.height() + 6;
  rowHeight_ = std::max(numbers.height(), codes.height()) + 4;
  barHeight_ = std::max(4, rowHeight_ * 2 / 3);
  labelWidth_ = widestCode + 10;
  // Room right of the longest bar for its count, and for the last tick's number, half of
  // which reaches past the end of the scale.
  roomWidth_ = std::max(numbers.horizontalAdvance(count(highest)) + 8,
                        numbers.horizontalAdvance(count(scale_.end)) / 2 + 4);
  columnWidth_ = kWidth / columns_;
}

QSize ClassCodeChart::size() const { return {kWidth, top_ + rows_ * rowHeight_ + 4}; }

QRectF ClassCodeChart::track(std::size_t i) const {
  // Bars fill the first column downwards before the second: with 16 rows, bar 17 lands in column
  // 1, row 1. The minimum of 1 avoids dividing by zero when the chart has no rows.
  const int column = static_cast<int>(i) / std::max(rows_, 1);
  const int row = static_cast<int>(i) % std::max(rows_, 1);
  const int left = column * columnWidth_ + labelWidth_;
  const int area = columnWidth_ - labelWidth_ - roomWidth_;
  return {static_cast<qreal>(left), static_cast<qreal>(top_ + row * rowHeight_ + (rowHeight_ - barHeight_) / 2),
          static_cast<qreal>(area), static_cast<qreal>(barHeight_)};
}

QRectF ClassCodeChart::bar(std::size_t i) const {
  QRectF rect = track(i);
  const std::uint64_t n = bars_[i].second;
  // On a track of 600 with a scale end of 200, a count of 50 is 150 long.
  const qreal length = rect.width() * static_cast<qreal>(n) / static_cast<qreal>(scale_.end);
  // A bar of some records is never thinner than a line.
  rect.setWidth(n > 0 ? std::max<qreal>(1.0, length) : 0.0);
  return rect;
}

void ClassCodeChart::paint(QPainter& painter) const {
  painter.save();
  const QSize whole = size();
  const int area = columnWidth_ - labelWidth_ - roomWidth_;
  for (int column = 0; column < columns_; ++column) {
    const int left = column * columnWidth_ + labelWidth_;
    // The scale: a line and a number at every step.
    painter.setFont(numberFont_);
    // Both ends of the scale get a tick; the loop needs a step above zero to finish.
    for (std::uint64_t tick = 0; tick <= scale_.end; tick += scale_.step) {
      const qreal x = left + area * static_cast<qreal>(tick) / static_cast<qreal>(scale_.end);
      painter.setPen(QColor(kGridColour));
      painter.drawLine(QPointF(x, top_ - 4), QPointF(x, whole.height()));
      painter.setPen(QColor(kAxisColour));
      painter.drawText(QRectF(x - 40, 0, 80, top_ - 5), Qt::AlignHCenter | Qt::AlignBottom, count(tick));
    }
  }
  // Drawn after the grid so that the axis covers the lighter line at tick 0.
  painter.setPen(QColor(kAxisColour));
  for (int column = 0; column < columns_; ++column) {
    const int left = column * columnWidth_ + labelWidth_;
    painter.drawLine(QPointF(left, top_ - 4), QPointF(left, whole.height()));
  }
  for (std::size_t i = 0; i < bars_.size(); ++i) {
    const auto& [code, n] = bars_[i];
    const QRectF rect = bar(i);
    // Only the vertical extent of this rectangle is used: it centres the text on the bar, which is
    // lower than the row.
    const QRectF row(0, rect.center().y() - rowHeight_ / 2.0, 0, rowHeight_);
    painter.setPen(QColor(kTextColour));
    painter.setFont(codeFont_);
    painter.drawText(QRectF(rect.left() - labelWidth_, row.top(), labelWidth_ - 5, row.height()),
                     Qt::AlignRight | Qt::AlignVCenter, text(code));
    painter.fillRect(rect, QColor(code == "999Z" ? kUngroupedColour : kBarColour));
    painter.setFont(numberFont_);
    painter.drawText(QRectF(rect.right() + 3, row.top(), roomWidth_ + area, row.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, count(n));
  }
  painter.restore();
}

QImage ClassCodeChart::image(qreal devicePixelRatio) const {
  const QSize pixels = (QSizeF(size()) * devicePixelRatio).toSize();
  QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
  // Set before the painter opens, so painting stays in device-independent units: at ratio 1.5 the
  // 760 units of width fill 1140 pixels.
  picture.setDevicePixelRatio(devicePixelRatio);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::TextAntialiasing);
  paint(painter);
  return picture;
}

}  // namespace qelvo
