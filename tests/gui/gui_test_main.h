#pragma once
// The main of every window test: headless (offscreen) unless a Qt platform is already chosen,
// so the same tests run in CI and on a desktop.
#include <QApplication>
#include <QtTest>

#define QELVO_GUI_TEST_MAIN(TestClass)                                                    \
  int main(int argc, char** argv) {                                                       \
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
    QApplication application(argc, argv);                                                 \
    TestClass test;                                                                       \
    return QTest::qExec(&test, argc, argv);                                               \
  }
