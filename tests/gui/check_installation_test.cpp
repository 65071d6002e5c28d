// Main -> Check installation: the self-test's line in a box, a warning when it failed.
#include <QLineEdit>
#include <QTreeView>
#include <functional>
#include <vector>

#include "embed/self_test.h"
#include "gui_test_main.h"
#include "window_fixture.h"

using qelvo::test::TestWindow;

namespace {

/// The built-in references with the first record's expected code changed.
qelvo::SelfTestOutcome withFirstCodeChanged() {
  std::vector<qelvo::ReferenceExtract> extracts = qelvo::referenceExtracts();
  extracts.front().records.front().code = "101Z";
  return qelvo::runSelfTest(extracts);
}

}  // namespace

Q_DECLARE_METATYPE(std::function<qelvo::SelfTestOutcome()>)

class CheckInstallationTest : public QObject {
  Q_OBJECT

 private slots:
  void showsTheSelfTestsLine_data() {
    QTest::addColumn<std::function<qelvo::SelfTestOutcome()>>("selfTest");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<QString>("text");
    // The window's own default: the references built into the program.
    QTest::newRow("passed") << std::function<qelvo::SelfTestOutcome()>() << false
                            << "self-test passed: 106 records, 92 of 92 class codes";
    QTest::newRow("failed") << std::function<qelvo::SelfTestOutcome()>(withFirstCodeChanged) << true
                            << "self-test failed: reference extract \"class codes\", record 1 (line 1, id 1001): "
                               "expected 101Z, got 999Z; this installation does not group as it should: install it "
                               "again, and if the self-test still fails, send this line to whoever supports the "
                               "grouper";
  }

  void showsTheSelfTestsLine() {
    QFETCH(std::function<qelvo::SelfTestOutcome()>, selfTest);
    QFETCH(bool, warning);
    QFETCH(QString, text);
    TestWindow window(false, {}, qelvo::wallClockSeconds(), selfTest);
    QAction* entry = window.entry("Main", "Check installation");
    QVERIFY(entry != nullptr);
    QVERIFY(entry->isEnabled());
    entry->trigger();
    QCOMPARE(window.dialogs->messages.size(), std::size_t{1});
    const auto& message = window.dialogs->messages.front();
    QCOMPARE(message.title, QString("Check installation"));
    QCOMPARE(message.text, text);
    QCOMPARE(message.warning, warning);
    // The window itself is left as it was: nothing was grouped into its preview.
    QCOMPARE(window.gui->tree->model()->rowCount(), 0);
    QCOMPARE(window.gui->submit_txt->text(), QString("submit"));
  }
};

QELVO_GUI_TEST_MAIN(CheckInstallationTest)
#include "check_installation_test.moc"
