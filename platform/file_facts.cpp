/*
 * Builds a report's record of a file from the caller's path, byte count and digest, asking the
 * file system only for the absolute path and modification time; if either query fails, a fallback
 * value stands in and no error is returned.
 */
#include "platform/file_facts.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace qelvo::platform {

std::string utcDateTime(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // Rounds down, not towards zero, so times before 1970 work: one second before the epoch gives
  // 1969-12-31 and 23:59:59.
  const sys_days day = floor<days>(when);
  const year_month_day date(day);
  const hh_mm_ss<seconds> time(floor<seconds>(when - day));
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

FileFacts factsOfFile(const std::string& path, std::uint64_t bytes, std::string sha256,
                      const std::filesystem::path& writtenAt) {
  namespace fs = std::filesystem;
  FileFacts facts;
  facts.bytes = bytes;
  facts.sha256 = std::move(sha256);
  const fs::path given = pathFromUtf8(path);
  std::error_code ec;
  const fs::path absolute = fs::absolute(given, ec);
  facts.path = systemPath(utf8FromPath(ec ? given : absolute.lexically_normal()));
  // Success clears `ec`, so an earlier failure to make the path absolute does not suppress the
  // time.
  const fs::file_time_type modified = fs::last_write_time(writtenAt.empty() ? given : writtenAt, ec);
  if (!ec) facts.modified = utcDateTime(std::chrono::file_clock::to_sys(modified));
  return facts;
}

}  // namespace qelvo::platform
