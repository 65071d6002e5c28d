#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "episode_file/code_columns.h"
#include "episode_file/episode_table.h"
#include "episode_file/invalid_texts.h"
#include "platform/run_error.h"

namespace qelvo {

/// What reading saw besides the records themselves.
struct ReadFacts {
  std::uint64_t emptyLines = 0;    // lines that held no record, skipped
  std::uint64_t shortRecords = 0;  // records of fewer than 59 fields
  /// Records of one field, and those of them that hold a semicolon or a tab.
  std::uint64_t singleFieldRecords = 0;
  std::uint64_t singleFieldWithSemicolon = 0;
  std::uint64_t singleFieldWithTab = 0;
  std::uint64_t firstRecordLine = 0;  // 0 without records
  std::uint64_t lastRecordLine = 0;   // where the last record starts; 0 without records
};

/// What reading an episode file yields: the records as read, the code form of their
/// fields 1 to 58 gathered on the way (the working table's starting columns), the key of
/// each record's id, the texts of the invalid values, and what else the reading saw.
struct EpisodeFile {
  EpisodeTable records;
  CodeColumns codes;
  Column<std::uint64_t> idKeys;  // idKey of each record's id, from the memory of `codes`
  InvalidTexts invalidTexts;
  ReadFacts facts;
  /// When a digest was asked for: the SHA-256 (hexadecimal) of every byte read, and their number.
  std::string sha256;
  std::uint64_t bytesHashed = 0;
};

/// Reads the episode file at `path` (UTF-8), in blocks of `blockSize` bytes; the code
/// columns and the id keys come from `memory`. Fails with the file, the line and the reason when the file
/// cannot be read or its content is rejected. The file stays open: the table's walks read
/// it again. With `sha256`, the bytes are hashed as they are read, on a second thread.
Result<EpisodeFile> readEpisodeFile(const std::string& path, std::size_t blockSize = EpisodeSource::kFileBlockSize,
                                    std::pmr::memory_resource& memory = ColumnMemory::system(), bool sha256 = false);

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
