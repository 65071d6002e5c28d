// qelvo-group in a console window, as a user starts it from cmd.exe: the names it prints
// read right whatever the console's code page, and the progress bar leaves no escape
// sequence behind. Needs a console that shows text, so it runs on a display
// (console_test.sh), in a console of its own that it reads back character by character.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

#include "platform/platform.h"
#include "support/episode_line.h"
#include "support/temp_folder.h"

namespace qelvo {
namespace {

std::wstring wide(const std::string& utf8) { return platform::pathFromUtf8(utf8).wstring(); }

/// A console of the test's own, emptied before each program it runs.
class ConsoleWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << "no console: run this test on a display (console_test.sh)";
    screen_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(screen_, INVALID_HANDLE_VALUE);
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(screen_, &mode));
    // As a console starts: no virtual-terminal processing yet, the code page of the OEM.
    ASSERT_TRUE(SetConsoleMode(screen_, mode & ~DWORD{ENABLE_VIRTUAL_TERMINAL_PROCESSING}));
    ASSERT_TRUE(SetConsoleOutputCP(437));
    // Wide enough that no line wraps: a wrapped line would be read back as two.
    ASSERT_TRUE(SetConsoleScreenBufferSize(screen_, COORD{400, 100}));
  }
  void TearDown() override {
    if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
    FreeConsole();
  }

  /// Runs qelvo-group.exe with `arguments` in the console and returns the console's lines,
  /// without their trailing blanks.
  std::wstring runInConsole(const std::vector<std::string>& arguments) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    EXPECT_TRUE(GetConsoleScreenBufferInfo(screen_, &info));
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputCharacterW(screen_, L' ', cells, COORD{0, 0}, &done);
    SetConsoleCursorPosition(screen_, COORD{0, 0});

    std::wstring commandLine = L"\"" + wide(QELVO_GROUP_EXE) + L"\"";
    for (const std::string& argument : arguments) commandLine += L" \"" + wide(argument) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    std::wstring text;
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    const SHORT rows = std::min<SHORT>(info.dwSize.Y, 50);
    for (SHORT y = 0; y < rows; ++y) {
      DWORD read = 0;
      ReadConsoleOutputCharacterW(screen_, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
      std::wstring line = row.substr(0, read);
      line.erase(line.find_last_not_of(L' ') + 1);
      text += line + L"\n";
    }
    return text;
  }

  HANDLE screen_ = INVALID_HANDLE_VALUE;
};

TEST_F(ConsoleWindow, ShowsNamesAsTheyAreAndNoEscapeSequences) {
  // Latin with accents, Cyrillic, Chinese: none of them in code page 437.
  const test::TempFolder folder{"\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5"};  // данные
  const std::string name = "\xC3\xA9pisodes \xC3\xA9t\xC3\xA9 \xE6\x97\xA5.csv";          // épisodes été 日.csv
  const std::string input = folder.write(name, test::sampleRecord("1") + "\r\n");

  const std::wstring shown = runInConsole({input});

  const std::wstring summary = wide(input) + L": 1 record grouped into ";
  EXPECT_NE(shown.find(summary), std::wstring::npos) << platform::utf8FromPath(shown);
  EXPECT_EQ(shown.find(L'\x1b'), std::wstring::npos) << "an escape character is shown";
  EXPECT_EQ(shown.find(L"[K"), std::wstring::npos) << platform::utf8FromPath(shown);
  // The progress bar was drawn over and cleared, not left beside the summary.
  EXPECT_EQ(shown.find(L"] 100%"), std::wstring::npos) << platform::utf8FromPath(shown);
  EXPECT_EQ(shown.find(L"#"), std::wstring::npos) << platform::utf8FromPath(shown);
}

TEST_F(ConsoleWindow, ShowsAnErrorsNameAsItIs) {
  const test::TempFolder folder{"\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5"};
  const std::string missing = folder.path("\xC3\xA9t\xC3\xA9.csv");  // été.csv

  const std::wstring shown = runInConsole({missing});

  EXPECT_NE(shown.find(wide(missing) + L": the file does not exist"), std::wstring::npos)
      << platform::utf8FromPath(shown);
}

// Virtual-terminal processing is asked for where the console has it (Windows 10 and later,
// wine), for the progress bar of a console that honours it.
TEST_F(ConsoleWindow, TurnsOnVirtualTerminalProcessing) {
  runInConsole({"--version"});
  runInConsole({"no such file.csv"});

  DWORD mode = 0;
  ASSERT_TRUE(GetConsoleMode(screen_, &mode));
  EXPECT_NE(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
}

}  // namespace
}  // namespace qelvo
