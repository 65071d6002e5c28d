#pragma once
#include <optional>
#include <span>
#include <string>

#include "episode_file/class_code.h"
#include "episode_file/episode_table.h"
#include "platform/column_memory.h"
#include "platform/run_error.h"

namespace qelvo {

/// Appends the grouped lines of `records` with their class codes to `out`. Fails when the
/// episode file cannot be read again or has changed since it was read.
std::optional<RunError> appendGroupedLines(const EpisodeTable& records, std::span<const ClassCode> codes,
                        std::string& out);

/// The SHA-256 (hexadecimal) of the bytes of a file as they were written, and their number.
struct WrittenDigest {
  std::string sha256;
  std::uint64_t bytes = 0;
};

/// Writes the grouped file to `outputPath` (UTF-8). The file appears complete or not at
/// all: it is written to a temporary file in the same folder and renamed over the output
/// path at the end; an existing file there is replaced only then. Fails, writing nothing,
/// also when the episode file has changed since it was read. The writer's blocks come from
/// `memory`. With `digest`, the bytes are hashed as they are written, on a second thread,
/// and their digest goes there.
std::optional<RunError> writeGroupedFile(const EpisodeTable& records, std::span<const ClassCode> codes,
                                         const std::string& outputPath,
                                         std::pmr::memory_resource& memory = ColumnMemory::system(),
                                         WrittenDigest* digest = nullptr);

}  // namespace qelvo
