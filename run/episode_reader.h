#pragma once
#include <string>
#include <string_view>

#include "run/code_columns.h"
#include "run/episode_table.h"
#include "run/run_error.h"

namespace qelvo {

/// What reading an episode file yields: the records as read, and the code form of their
/// fields 1 to 58 gathered on the way (the working table's starting columns).
struct EpisodeFile {
  EpisodeTable records;
  CodeColumns codes;
};

/// Reads the episode file at `path` (UTF-8). Fails with the file, the line and the reason
/// when the file cannot be read or its content is rejected.
Result<EpisodeFile> readEpisodeFile(const std::string& path);

/// Reads episode-file content already in memory; `name` is used in error messages.
Result<EpisodeFile> parseEpisodeFile(std::string_view content, const std::string& name);

}  // namespace qelvo
