#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "episode_file/code_columns.h"
#include "episode_file/episode_table.h"
#include "platform/run_error.h"

namespace qelvo {

/// What reading an episode file yields: the records as read, and the code form of their
/// fields 1 to 58 gathered on the way (the working table's starting columns).
struct EpisodeFile {
  EpisodeTable records;
  CodeColumns codes;
};

/// Reads the episode file at `path` (UTF-8), in blocks of `blockSize` bytes; the code
/// columns come from `memory`. Fails with the file, the line and the reason when the file
/// cannot be read or its content is rejected. The file stays open: the table's walks read
/// it again.
Result<EpisodeFile> readEpisodeFile(const std::string& path, std::size_t blockSize = EpisodeSource::kFileBlockSize,
                                    std::pmr::memory_resource& memory = ColumnMemory::system());

/// Reads a copy of episode-file content in memory; `name` is used in error messages. With
/// `blockSize` 0 it is read whole, otherwise in blocks of that size, as a file is.
Result<EpisodeFile> parseEpisodeFile(std::string_view content, const std::string& name, std::size_t blockSize = 0);

/// The ways of scanning a record without double quotes, from the one that runs on any
/// processor to the fastest; all give the same reading.
enum class PlainScan { kPortable, kPopcount, kCompress };

/// The scans this processor runs, in the order above.
std::vector<PlainScan> availablePlainScans();

/// Makes every read from now on use `scan`, one of availablePlainScans() (tests compare
/// them); reads use the last of those until then.
void usePlainScan(PlainScan scan);

}  // namespace qelvo
