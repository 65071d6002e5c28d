#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "episode_file/class_code.h"
#include "episode_file/episode_table.h"
#include "platform/column_memory.h"
#include "platform/file_facts.h"
#include "platform/platform.h"
#include "platform/run_error.h"

namespace qelvo {

/// Appends the grouped lines of `records` with their class codes to `out`. Fails when the
/// episode file cannot be read again or has changed since it was read.
std::optional<RunError> appendGroupedLines(const EpisodeTable& records, std::span<const ClassCode> codes,
                        std::string& out);

/// Sees the records as the grouped file's writer passes them, in file order: what else must
/// look at some of them then needs no walk of its own.
class RecordVisitor {
 public:
  virtual ~RecordVisitor() = default;
  /// Whether visit needs the lines on which records start, which a walk must count.
  [[nodiscard]] virtual bool needsLines() const = 0;
  /// Record `index`, which starts on physical line `line` (see EpisodeTable::Walk; 0 unless
  /// lines are needed); its bytes stay valid until the call returns.
  virtual void visit(std::size_t index, std::uint64_t line, const EpisodeRecord& record) = 0;
  /// After the last record, before the grouped file takes its name.
  virtual void end() = 0;
};

/// Writes the grouped file to `outputPath` (UTF-8). The file appears complete or not at
/// all: it is written to a temporary file in the same folder and renamed over the output
/// path at the end; an existing file there is replaced only then. Fails, writing nothing,
/// also when the episode file has changed since it was read. The writer's blocks come from
/// `memory`. With `digest`, the bytes are hashed as they are written, on a second thread,
/// and the file's facts go there (FileFacts, as factsOfFile gives them). With `visitor`,
/// every record is shown to it on the way. With `set`, the file joins that set, complete,
/// to take its name with the others.
std::optional<RunError> writeGroupedFile(const EpisodeTable& records, std::span<const ClassCode> codes,
                                         const std::string& outputPath,
                                         std::pmr::memory_resource& memory = ColumnMemory::system(),
                                         platform::FileFacts* digest = nullptr, RecordVisitor* visitor = nullptr,
                                         platform::FileSet* set = nullptr);

}  // namespace qelvo
