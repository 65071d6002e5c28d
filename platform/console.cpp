#include "platform/console.h"

#ifdef _WIN32
#include <algorithm>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it builds on.
#include <io.h>
#endif

namespace qelvo::platform {

#ifdef _WIN32
namespace {

/// Bytes of UTF-8 text turned into UTF-16 for WriteConsoleW: UTF-8 written to a console
/// with WriteFile is read in the console's code page (437 or 850 by default), which shows
/// "é" as two other letters. Escape sequences never reach the console: a console may take
/// the virtual-terminal mode and still print ESC "[K" as text (wine's does), so the one
/// sequence this program writes, erase to the end of the line, is done with the console's
/// own calls, and any other is dropped.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}
  ConsoleBuffer(const ConsoleBuffer&) = delete;
  ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;
  ~ConsoleBuffer() override { sync(); }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : c;
    pending_.push_back(traits_type::to_char_type(c));
    // Long texts go out in pieces; a line is rarely longer.
    if (pending_.size() >= 4096) flush(false);
    return c;
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    pending_.append(data, static_cast<std::size_t>(size));
    if (pending_.size() >= 4096) flush(false);
    return size;
  }
  int sync() override { return flush(true) ? 0 : -1; }

 private:
  /// Writes what is pending up to the last whole character and whole escape sequence; with
  /// `all`, everything, an unfinished character as U+FFFD.
  bool flush(bool all) {
    std::size_t done = 0;
    std::size_t textStart = 0;
    bool ok = true;
    while (done < pending_.size()) {
      if (pending_[done] != '\x1b') {
        ++done;
        continue;
      }
      // ESC "[" parameters final-byte, as far as it has arrived.
      std::size_t end = done + 1;
      if (end < pending_.size() && pending_[end] == '[') {
        ++end;
        while (end < pending_.size() && static_cast<unsigned char>(pending_[end]) >= 0x20 &&
               static_cast<unsigned char>(pending_[end]) <= 0x3f) {
          ++end;
        }
      }
      if (end >= pending_.size() && !all) break;  // the rest of the sequence comes later
      ok &= writeText(std::string_view(pending_).substr(textStart, done - textStart));
      const std::string_view sequence = std::string_view(pending_).substr(done, end + 1 - done);
      if (sequence == "\x1b[K" || sequence == "\x1b[0K") ok &= eraseToEndOfLine();
      done = end + 1 > pending_.size() ? pending_.size() : end + 1;
      textStart = done;
    }
    std::size_t textEnd = done;
    if (!all) textEnd = wholeCharactersEnd(textStart, done);
    ok &= writeText(std::string_view(pending_).substr(textStart, textEnd - textStart));
    pending_.erase(0, textEnd);
    return ok;
  }

  /// Where the last UTF-8 character that is complete before `end` ends.
  std::size_t wholeCharactersEnd(std::size_t begin, std::size_t end) const {
    std::size_t at = end;
    int back = 0;
    while (at > begin && back < 4 && (static_cast<unsigned char>(pending_[at - 1]) & 0xC0) == 0x80) {
      --at;
      ++back;
    }
    if (at == begin) return end;
    const auto lead = static_cast<unsigned char>(pending_[at - 1]);
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return back + 1 >= length ? end : at - 1;
  }

  bool writeText(std::string_view text) {
    if (text.empty()) return true;
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    std::size_t at = 0;
    while (at < wide.size()) {
      // Large writes are refused by some consoles; 8192 characters always pass.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
      DWORD written = 0;
      if (!WriteConsoleW(console_, wide.data() + at, chunk, &written, nullptr) || written == 0) return false;
      at += written;
    }
    return true;
  }

  bool eraseToEndOfLine() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console_, &info)) return false;
    const SHORT width = info.dwSize.X;
    if (info.dwCursorPosition.X >= width) return true;
    DWORD cleared = 0;
    const auto count = static_cast<DWORD>(width - info.dwCursorPosition.X);
    return FillConsoleOutputCharacterW(console_, L' ', count, info.dwCursorPosition, &cleared) != 0 &&
           FillConsoleOutputAttribute(console_, info.wAttributes, count, info.dwCursorPosition, &cleared) != 0;
  }

  HANDLE console_;
  std::string pending_;
};

}  // namespace
#endif

void writeToConsoleAsUnicode(std::ostream& stream, std::FILE* file) {
#ifdef _WIN32
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  DWORD mode = 0;
  // Only a console has a mode; NUL and other devices do not.
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return;
  stream.flush();
  // Never destroyed: the standard streams write until the very end of the process.
  static std::vector<std::unique_ptr<ConsoleBuffer>>& buffers = *new std::vector<std::unique_ptr<ConsoleBuffer>>;
  buffers.push_back(std::make_unique<ConsoleBuffer>(handle));
  stream.rdbuf(buffers.back().get());
#else
  (void)stream;
  (void)file;
#endif
}

}  // namespace qelvo::platform
