#include "gui/report_window.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <utility>

#include "gui/marked_text.h"
#include "gui/window_texts.h"
#include "platform/platform.h"
#include "report/problem_workbook.h"

namespace qelvo {

namespace {

/// The largest size of the report window; on a smaller screen it takes what the screen has
/// room for. The report is long: it stands taller than the main window where it can.
constexpr QSize kReportWindowSize{900, 1000};
constexpr QSize kScreenEdge{40, 80};

QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// What the view needs besides the page's style sheet to lay the page out as a browser does:
/// the body without the margins that centre it in a wide browser window, and the lists of
/// the field-quality tables, which have no bullets, without the room for bullets.
constexpr const char* kViewStyle =
    "body { margin: 0; }\nul.list { -qt-list-indent: 0; }\n"
    "table.warnings-box { margin-top: 16px; margin-bottom: 19px; }\n"
    ".warnings-box h2 { color: #8a4b00; border: none; margin: 0 0 5px 0; padding: 0; }\n";

/// The page's style sheet with its lengths in rem, which the view ignores, in pixels (a
/// browser's rem: 16 pixels).
QString inPixels(QStringView style) {
  static const QRegularExpression rem(QStringLiteral("(?<![\\w.])(\\d*\\.?\\d+)rem\\b"));
  QString converted;
  qsizetype done = 0;
  for (QRegularExpressionMatchIterator it = rem.globalMatch(style); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    converted += style.mid(done, match.capturedStart() - done);
    converted += QString::number(qRound(match.captured(1).toDouble() * 16.0)) + QStringLiteral("px");
    done = match.capturedEnd();
  }
  converted += style.mid(done);
  return converted;
}

/// Replaces the first element `<tag ...>...</tag>` of `page` whose start tag begins with
/// `opening` (`<tag` when empty) by what `replace` makes of it; false when the page has none.
template <class Replace>
bool replaceElement(QString& page, const QString& tag, Replace replace, const QString& opening = {}) {
  const qsizetype start = page.indexOf(opening.isEmpty() ? QLatin1Char('<') + tag : opening);
  const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
  const qsizetype stop = start < 0 ? -1 : page.indexOf(close, start);
  if (stop < 0) return false;
  const qsizetype length = stop + close.size() - start;
  page.replace(start, length, replace(QStringView(page).mid(start, length)));
  return true;
}

/// The page for the text view: the report's inline SVG chart, which the view cannot show,
/// becomes the image of `chart`, and the style sheet gives its lengths in pixels.
QString pageForTheView(const std::string& html, const std::optional<ClassCodeChart>& chart) {
  QString page = fromUtf8(html);
  // The printed pages' margin boxes: the view prints nothing, and its parser knows no rules
  // nested in others (in the page's main style sheet they cost it the rules that followed).
  replaceElement(page, QStringLiteral("style"), [](QStringView) { return QString(); },
                 QStringLiteral("<style media=\"print\">"));
  replaceElement(page, QStringLiteral("style"), [](QStringView style) {
    return inPixels(style).replace(QStringLiteral("</style>"), QString::fromUtf8(kViewStyle) + QStringLiteral("</style>"));
  });
  // The view has no borders on the left alone and no section elements: the warnings' orange
  // box becomes a table of a dark strip and the box itself.
  replaceElement(page, QStringLiteral("section"), [](QStringView section) {
    const qsizetype start = section.indexOf(QLatin1Char('>')) + 1;
    const qsizetype stop = section.lastIndexOf(QStringLiteral("</section>"));
    return QStringLiteral("<table class=\"warnings-box\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" "
                          "border=\"1\" style=\"border-color: #f0b35b; border-style: solid;\"><tr>"
                          "<td width=\"6\" bgcolor=\"#d97706\"></td>"
                          "<td bgcolor=\"#fff4e5\" style=\"padding: 8px 16px 10px 16px;\">") +
           section.mid(start, stop - start).toString() + QStringLiteral("</td></tr></table>");
  }, QStringLiteral("<section class=\"warnings\""));
  if (chart) {
    replaceElement(page, QStringLiteral("svg"), [&chart](QStringView) {
      const QSize size = chart->size();
      return QStringLiteral("<div style=\"line-height: 100%\"><img src=\"%1\" width=\"%2\" height=\"%3\" alt=\"Records by class code\"></div>")
          .arg(QString::fromUtf8(kChartImageUrl))
          .arg(size.width())
          .arg(size.height());
    });
  }
  return page;
}

}  // namespace

ReportWindow::ReportWindow(std::shared_ptr<const CompletedRun> run, std::shared_ptr<WindowDialogs> dialogs,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), run_(std::move(run)), dialogs_(std::move(dialogs)) {
  setAttribute(Qt::WA_DeleteOnClose);
  html_ = reportHtml(run_->summary, run_->warnings, run_->info);

  browser = new QTextBrowser(this);
  browser->setOpenLinks(false);
  const ClassCodeChart::Bars bars = classCodeBars(run_->summary);
  if (!bars.empty()) {
    QFont numbers = browser->font();
    numbers.setPixelSize(11);  // as the HTML report's chart
    chart_.emplace(bars, numbers);
    browser->document()->addResource(QTextDocument::ImageResource, QUrl(QString::fromUtf8(kChartImageUrl)),
                                     chart_->image(devicePixelRatioF()));
  }
  browser->setHtml(pageForTheView(html_, chart_));
  setWindowTitle(browser->documentTitle());

  saveButton = new QPushButton(QStringLiteral("Save as HTML\u2026"), this);
  problemsButton = new QPushButton(QStringLiteral("Save problem list\u2026"), this);
  closeButton = new QPushButton(QStringLiteral("Close"), this);
  savedLabel = new QLabel(this);
  savedLabel->setTextFormat(Qt::PlainText);
  connect(saveButton, &QPushButton::clicked, this, &ReportWindow::saveAsHtml);
  connect(problemsButton, &QPushButton::clicked, this, &ReportWindow::saveProblemList);
  connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(savedLabel, 1);
  buttons->addWidget(saveButton);
  buttons->addWidget(problemsButton);
  buttons->addWidget(closeButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser, 1);
  layout->addLayout(buttons);

  const QRect room = screen()->availableGeometry();
  resize(kReportWindowSize.boundedTo(room.size() - kScreenEdge));
  QRect placed(QPoint(), size());
  placed.moveCenter(parent != nullptr ? parent->geometry().center() : room.center());
  // Centred on the main window, but not past the screen's edges.
  const QPoint last(room.left() + room.width() - placed.width(), room.top() + room.height() - placed.height());
  placed.moveTo(std::clamp(placed.left(), room.left(), std::max(room.left(), last.x())),
                std::clamp(placed.top(), room.top(), std::max(room.top(), last.y())));
  move(placed.topLeft());
}

void ReportWindow::saveAsHtml() {
  const QString chosen = dialogs_->chooseHtmlFileToSave(this, fromUtf8(reportPathsOf(run_->info).html));
  if (chosen.isEmpty()) return;
  const std::string path = chosen.toStdString();
  using platform::AtomicFile;
  std::optional<RunError> failure;
  Result<std::unique_ptr<AtomicFile>> file = AtomicFile::create(path, "the HTML report");
  if (!file) {
    failure = file.error();
  } else {
    file.value()->write(html_.data(), html_.size());  // a refused write is reported by commit
    failure = file.value()->commit();
  }
  if (failure) {
    savedLabel->clear();
    dialogs_->inform(this, QString::fromUtf8(kWarningTitle),
                     QStringLiteral("The report was not saved.") + QString::fromUtf8(kRichParagraphBreak) +
                         markedRichText(failure->message()));
    return;
  }
  savedLabel->setText(QStringLiteral("Saved as ") + QDir::toNativeSeparators(chosen));
}

void ReportWindow::saveProblemList() {
  const ReportInfo& info = run_->info;
  // The workbook for a person, where this build writes one; the chooser offers the CSV list
  // as the second file type, and the name's ending decides which is written.
  const QString suggested = fromUtf8(workbooksWritten() ? problemWorkbookPath(info.inputPath, info.outputPath)
                                                        : problemListPath(info.inputPath, info.outputPath));
  const QString chosen = dialogs_->chooseCsvFileToSave(this, suggested);
  if (chosen.isEmpty()) return;
  // The input is read and grouped again: a moment for a large file.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const Result<platform::FileFacts> written = writeProblemListAgain(info.inputPath, run_->input, chosen.toStdString());
  QApplication::restoreOverrideCursor();
  if (!written) {
    savedLabel->clear();
    dialogs_->inform(this, QString::fromUtf8(kWarningTitle),
                     QStringLiteral("The problem list was not saved.") + QString::fromUtf8(kRichParagraphBreak) +
                         markedRichText(written.error().message()));
    return;
  }
  savedLabel->setText(QStringLiteral("Problem list saved as ") + QDir::toNativeSeparators(chosen));
}

}  // namespace qelvo
