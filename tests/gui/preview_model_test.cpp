// The preview's headings and its model, checked by Qt's model tester.
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "gui/preview_columns.h"
#include "gui/preview_model.h"
#include "gui_test_main.h"

namespace {

// Fills rows with cells that spell out their own position, such as "1002:59", so that a row or
// column put in the wrong place by the model shows up as wrong text. One table-driven test covers
// the heading function; the other two drive a PreviewModel through its appends and read the cells
// back by index. Each of these builds its own model, so no rows carry over between tests. The
// model tester is attached before the first append and stays through both clears, so it checks the
// model at every change it signals.
std::vector<qelvo::PreviewRow> numberedRows(int count, int from) {
  std::vector<qelvo::PreviewRow> rows(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    for (std::size_t column = 0; column < qelvo::kPreviewColumns; ++column) {
      rows[static_cast<std::size_t>(i)][column] = std::to_string(from + i) + ":" + std::to_string(column);
    }
  }
  return rows;
}

}  // namespace

class PreviewModelTest : public QObject {
  Q_OBJECT

 private slots:
  void titleCase_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("heading");
    QTest::newRow("one word") << "id" << "Id";
    QTest::newRow("inner capital lowered") << "ageGroup" << "Agegroup";
    QTest::newRow("digits end the run") << "honoscaItem01" << "Honoscaitem01";
    // The digit 5 ends the run of letters, so the "I" after it begins a new run and keeps its
    // capital, unlike the "I" in "honoscaItem01", which follows a letter.
    QTest::newRow("letter after a digit") << "honos65Item01" << "Honos65Item01";
    QTest::newRow("letter after a digit, twice") << "lsp16Item16" << "Lsp16Item16";
    QTest::newRow("all capitals") << "QELVO" << "Qelvo";
    QTest::newRow("punctuation ends the run") << "a_bC-dE" << "A_Bc-De";
    QTest::newRow("empty") << "" << "";
  }
  void titleCase() {
    QFETCH(QString, key);
    QFETCH(QString, heading);
    QCOMPARE(QString::fromStdString(qelvo::titleCase(key.toStdString())), heading);
  }

  void rowsAddedInOneInsertion() {
    qelvo::PreviewModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    model.appendRows(numberedRows(1000, 0));
    QCOMPARE(inserted.size(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row, both inclusive: 1000 rows
    // on an empty model give 0 to 999.
    QCOMPARE(inserted[0][1].toInt(), 0);
    QCOMPARE(inserted[0][2].toInt(), 999);
    model.appendRows(numberedRows(3, 1000));
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(inserted[1][1].toInt(), 1000);
    QCOMPARE(inserted[1][2].toInt(), 1002);
    // An empty append must stay silent, since an insertion from row 1003 to 1002 would be no valid
    // range.
    model.appendRows({});
    QCOMPARE(inserted.size(), 2);

    QCOMPARE(model.rowCount(), 1003);
    QCOMPARE(model.columnCount(), 60);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QString("0:0"));
    QCOMPARE(model.data(model.index(1002, 59)).toString(), QString("1002:59"));
    QCOMPARE(model.headerData(59, Qt::Horizontal).toString(), QString("Qelvo"));
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());

    model.clear();
    QCOMPARE(model.rowCount(), 0);
    model.clear();
    model.appendRows(numberedRows(2, 0));
    QCOMPARE(model.rowCount(), 2);
  }

  void textIsUtf8() {
    qelvo::PreviewModel model;
    std::vector<qelvo::PreviewRow> rows(1);
    rows[0][0] = "Zoë, \"quoted\"";
    model.appendRows(std::move(rows));
    QCOMPARE(model.data(model.index(0, 0)).toString(), QString::fromUtf8("Zoë, \"quoted\""));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString());
  }
};

QELVO_GUI_TEST_MAIN(PreviewModelTest)
#include "preview_model_test.moc"
