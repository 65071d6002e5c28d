#include "gui/help_window.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

namespace qelvo {

// Lines 6 and 11 to 16 hold the maker's notice and contact; the values are placeholders.
const std::string_view kHelpText =
    "\n"
    "               QELVO V1.1 Grouper\n"
    "               \n"
    "               \n"
    "               Version V1.1\n"
    "               Copyright (C) Example Health Analytics\n"
    "\n"
    "\n"
    "               For further information contact:\n"
    "                  \n"
    "               Grouper maintainers\n"
    "               Support desk, Classification Section\n"
    "               Example Health Analytics\n"
    "               1 Example Street, Exampletown\n"
    "               Phone:00 0000 0000\n"
    "               Email:support@example.org";

QWidget* openHelpWindow(QWidget* parent) {
  auto* help = new QWidget(parent, Qt::Window);
  help->setAttribute(Qt::WA_DeleteOnClose);
  help->setWindowTitle(QStringLiteral("Help"));
  help->setFixedSize(550, 270);
  help->move(650, 350);

  auto* grid = new QGridLayout(help);
  // The content sits centred in the fixed window; row 0 and column 0 stay empty.
  grid->setAlignment(Qt::AlignCenter);
  QPixmap logo;
  if (logo.load(QString::fromUtf8(kLogoFile), "PNG")) {
    auto* logoLabel = new QLabel(help);
    logoLabel->setPixmap(logo);
    grid->addWidget(logoLabel, 1, 1);
  }
  auto* text = new QLabel(QString::fromUtf8(kHelpText.data(), static_cast<qsizetype>(kHelpText.size())), help);
  text->setTextFormat(Qt::PlainText);  // keeps the leading blanks of every line
  text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  grid->addWidget(text, 1, 2);

  help->show();
  return help;
}

}  // namespace qelvo
