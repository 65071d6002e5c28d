#include "gui/marked_text.h"

#include <string>

#include "report/report_text.h"

namespace qelvo {

QString markedRichText(std::string_view utf8) {
  // As the report's marks: white on grey, a little smaller than the text. A message box has
  // no style sheet of its own, so the style stands on each mark.
  static const QString kMarkStart = QStringLiteral(
      "<span style=\"background-color:#59636e; color:#ffffff; font-size:small; font-weight:600;\">&nbsp;");
  static const QString kMarkEnd = QStringLiteral("&nbsp;</span>");
  QString rich;
  forEachShownPart(utf8, [&rich](std::string_view part, bool isMark) {
    const QString text = QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size()));
    rich += isMark ? kMarkStart + text + kMarkEnd : text.toHtmlEscaped();
  });
  return rich;
}

QString richTextOf(const QString& plain) {
  QString rich = plain.toHtmlEscaped();
  rich.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return rich;
}

}  // namespace qelvo
