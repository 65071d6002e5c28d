#include "gui/road_window.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <string>

namespace qelvo {

namespace {

/// The system's font of fixed width; where the system names a family that is not installed,
/// the first installed family of fixed width, not a proportional stand-in that would break
/// the road's columns.
QFont fixedWidthFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (QFontInfo(font).fixedPitch()) return font;
  for (const QString& family : QFontDatabase::families()) {
    if (QFontDatabase::isFixedPitch(family)) {
      font.setFamilies({family});
      return font;
    }
  }
  return font;
}

/// An id shows in the title on one line and at most this long.
constexpr qsizetype kTitleIdCharacters = 40;
constexpr int kWidestWindow = 1000;
constexpr int kRoadWindowHeight = 720;

}  // namespace

QString roadTitle(const RecordExplanation& e) {
  const std::optional<std::string>& asRead = e.fields[field::id].asRead;
  QString id;
  if (!asRead) {
    id = QStringLiteral("no id");
  } else {
    QString text = QString::fromUtf8(asRead->data(), static_cast<qsizetype>(asRead->size()));
    for (QChar& c : text) {
      if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    }
    if (text.size() > kTitleIdCharacters) text = text.left(kTitleIdCharacters) + QChar(0x2026);
    id = QStringLiteral("id ") + text;
  }
  return QStringLiteral("Road of record %1: %2, line %3").arg(e.index + 1).arg(id).arg(e.line);
}

QWidget* openRoadWindow(QWidget* parent, const RecordExplanation& explanation) {
  auto* window = new QWidget(parent, Qt::Window);
  window->setObjectName(QStringLiteral("roadWindow"));
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(roadTitle(explanation));

  const std::string road = formatExplanation(explanation);
  auto* text = new QPlainTextEdit(window);
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setFont(fixedWidthFont());
  text->setPlainText(QString::fromUtf8(road.data(), static_cast<qsizetype>(road.size())));
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(text);

  // Wide enough for the longest line where the screen allows.
  const QFontMetrics metrics(text->font());
  int widest = 0;
  for (const QString& line : text->toPlainText().split(QLatin1Char('\n'))) {
    widest = std::max(widest, metrics.horizontalAdvance(line));
  }
  window->resize(std::min(widest + 60, kWidestWindow), kRoadWindowHeight);
  if (parent != nullptr) window->move(parent->geometry().center() - window->rect().center());
  window->show();
  return window;
}

}  // namespace qelvo
