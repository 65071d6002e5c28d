#include "platform/platform.h"

#include "platform/interrupt_cleanup.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstring>
#include <random>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they build on.
#include <io.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qelvo::platform {

namespace fs = std::filesystem;

fs::path pathFromUtf8(std::string_view text) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string utf8FromPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

std::string systemPath(std::string_view utf8) {
  std::string text(utf8);
#ifdef _WIN32
  std::replace(text.begin(), text.end(), '/', '\\');
#endif
  return text;
}

std::string replaceFailureReason(std::string_view what, unsigned long systemError, bool destinationReadOnly,
                                 const std::string& systemText) {
  constexpr unsigned long kAccessDenied = 5;  // ERROR_ACCESS_DENIED
  if (systemError == kAccessDenied && destinationReadOnly) {
    return std::string(what) + " could not replace the file at its path, which is read-only; clear \"Read-only\" "
           "in that file's Properties, or move it away, and run again";
  }
  return std::string(what) + " could not replace the file at its path (" + systemText +
         "); close any program that has it open and run again";
}

namespace {

#ifdef _WIN32
// UTF-16 from the system to UTF-8; an unpaired surrogate becomes U+FFFD instead of failing.
std::string utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int wideLength = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, out.data(), length, nullptr, nullptr);
  return out;
}

std::string windowsErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length != 0 ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L'.' || text.back() == L' ')) {
    text.pop_back();
  }
  return utf8FromWide(text);
}
#endif

std::string lowerFirst(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace

std::string lastErrorText() {
#ifdef _WIN32
  return lowerFirst(windowsErrorText(GetLastError()));
#else
  return lowerFirst(std::strerror(errno));
#endif
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  std::vector<std::string> args;
#ifdef _WIN32
  // argv is in the ANSI code page, which cannot hold every file name: take the wide
  // command line instead.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    for (int i = 1; i < count; ++i) args.push_back(utf8FromWide(wide[i]));
    LocalFree(wide);
    return args;
  }
#endif
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

bool isTerminal(std::FILE* stream) {
#ifdef _WIN32
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
  // _isatty is also true for NUL and other character devices; only a console has a mode.
  // Consoles draw escape sequences only with virtual-terminal processing, so it is turned
  // on here, and a console that refuses it (before Windows 10) counts as no terminal.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
  return ::isatty(::fileno(stream)) != 0;
#endif
}

int terminalColumns(std::FILE* stream) {
#ifdef _WIN32
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(handle, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
#else
  winsize size{};
  if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
#endif
}

// ---------------------------------------------------------------------------------------
// Reading

Result<std::unique_ptr<InputFile>> InputFile::open(const std::string& path) {
  const fs::path native = pathFromUtf8(path);
  std::error_code ec;
  const fs::file_status status = fs::status(native, ec);
  if (status.type() == fs::file_type::not_found) {
    return RunError{path, 0, "the file does not exist; check the path and choose an existing episode file"};
  }
  if (status.type() == fs::file_type::directory) {
    return RunError{path, 0, "this is a folder, not a file; choose an episode file (.csv)"};
  }
  // A device such as /dev/zero never ends: reading it would fill the memory.
  if (status.type() == fs::file_type::character || status.type() == fs::file_type::block) {
    return RunError{path, 0, "this is a device, not a file; choose an episode file (.csv)"};
  }
#ifdef _WIN32
  std::FILE* const file = _wfopen(native.c_str(), L"rb");
#else
  std::FILE* const file = std::fopen(native.c_str(), "rb");
#endif
  if (file == nullptr) {
    return RunError{path, 0, "the file cannot be opened (" + lastErrorText() +
                                 "); check that you may read it and that no other program locks it"};
  }
  // Reads go straight into the caller's block, not through a stdio buffer.
  std::setvbuf(file, nullptr, _IONBF, 0);
  const bool regular = status.type() == fs::file_type::regular;
  const std::uintmax_t size = regular ? fs::file_size(native, ec) : 0;
  return std::unique_ptr<InputFile>(new InputFile(path, file, regular, ec ? 0 : size));
}

InputFile::~InputFile() { std::fclose(file_); }

Result<std::size_t> InputFile::read(std::uint64_t offset, char* into, std::size_t size) {
  const auto failure = [this] {
    return RunError{path_, 0, "the file cannot be read (" + lastErrorText() +
                                  "); check the disk or copy the file to a local folder and try again"};
  };
  if (seekable_) {
#ifdef _WIN32
    if (_fseeki64(file_, static_cast<__int64>(offset), SEEK_SET) != 0) return failure();
#else
    // One call a block, where seeking and reading took two.
    const int fd = ::fileno(file_);
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::pread(fd, into + got, size - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return failure();
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
#endif
  }
  std::size_t got = 0;
  while (got < size) {
    const std::size_t n = std::fread(into + got, 1, size - got, file_);
    got += n;
    if (n == 0) break;
  }
  if (std::ferror(file_) != 0) return failure();
  std::clearerr(file_);  // a file that grows may be read on past its old end
  return got;
}

// ---------------------------------------------------------------------------------------
// Writing

struct AtomicFile::Handle {
#ifdef _WIN32
  HANDLE file = INVALID_HANDLE_VALUE;
#else
  int fd = -1;
#endif

  // Flushing to the disk while the file is being written. The flush at commit has to wait
  // for every byte not yet on the disk, which costs about as long as writing the bytes did
  // (0.06 s for 100 MB); flushing each 16 MB as soon as it is written, on a thread of its
  // own, leaves commit the last few. The bytes and the order of writing are unchanged, and
  // commit still flushes and checks before the file takes its name.
  // The thread stops on a flag of its own, not through a stop_token: with a stop_token, the
  // waiting thread and the stopping one meet in a semaphore that GCC 12's library for
  // Windows implements without a system wait, and there, now and then, neither woke (seen
  // under wine: the run hung when it stopped the thread).
  static constexpr std::uint64_t kFlushEvery = std::uint64_t{16} << 20;
  std::mutex mutex;
  std::condition_variable wake;
  std::uint64_t written = 0;  // bytes written so far, under `mutex`
  bool stopping = false;      // under `mutex`
  std::thread flusher;
  // Removes the temporary file when the program is stopped while it is written.
  std::optional<InterruptCleanup> cleanup;

  void flushToDisk() const {
#ifdef _WIN32
    FlushFileBuffers(file);
#else
    ::fdatasync(fd);
#endif
    // A failure here shows again at commit's flush, which reports it.
  }

  void flushWhileWriting() {
    std::uint64_t flushed = 0;
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stopping || written - flushed >= kFlushEvery; });
      if (stopping) return;
      const std::uint64_t upTo = written;
      lock.unlock();
      flushToDisk();
      lock.lock();
      flushed = upTo;
    }
  }

  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { stopFlusher(); }

  void startFlusher() {
    flusher = std::thread([this] { flushWhileWriting(); });
  }
  /// Ends the flushing thread; call before the file is closed.
  void stopFlusher() {
    if (!flusher.joinable()) return;
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_one();
    flusher.join();
  }
  void addWritten(std::uint64_t bytes) {
    {
      const std::lock_guard lock(mutex);
      written += bytes;
    }
    wake.notify_one();
  }
};

namespace {

/// Why a file cannot take a name that a folder has.
std::string folderInTheWay(std::string_view what) {
  return "a folder has " + std::string(what) + "'s name; rename or move that folder";
}

std::string randomSuffix() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
  return text;
}

/// Why the temporary file could not be created; `systemReason` is the failed call's text,
/// taken before the folder tests below can overwrite it.
std::string createFailureReason(const fs::path& folder, const std::string& systemReason, std::string_view what) {
  std::error_code ec;
  const fs::file_status status = fs::status(folder.empty() ? fs::path(".") : folder, ec);
  if (status.type() == fs::file_type::not_found) return "the output folder does not exist; choose an existing folder";
  if (fs::exists(status) && status.type() != fs::file_type::directory) {
    return "the output folder " + utf8FromPath(folder) + " is a file, not a folder; choose an existing folder";
  }
  return std::string(what) + " cannot be created in its folder (" + systemReason + "); choose a folder you may write to";
}

#ifndef _WIN32
/// Drops the cached pages of the regular file at `path` when no other name links to it: the
/// file that the new one will replace, whose pages the system drops at the rename anyway.
/// Dropped now, their memory takes the new file's pages, which would otherwise take fresh
/// memory, slower to hand out. Only a hint: the file and its bytes on the disk stay as they
/// are, and a file that cannot be opened is passed over.
void dropCachedPages(const fs::path& path) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; a symbolic link is what
  // the rename replaces, not the file it points to.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat status{};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  }
  ::close(fd);
}
#endif

}  // namespace

AtomicFile::AtomicFile(std::string destination, std::string_view what, fs::path temporary,
                       std::unique_ptr<Handle> handle)
    : destination_(std::move(destination)), what_(what), temporary_(std::move(temporary)), handle_(std::move(handle)) {}

Result<std::unique_ptr<AtomicFile>> AtomicFile::create(const std::string& destination, std::string_view what) {
  const fs::path target = pathFromUtf8(destination);
  std::error_code ec;
  if (fs::is_directory(target, ec)) {
    return RunError{destination, 0, folderInTheWay(what)};
  }
  const fs::path folder = target.parent_path();
  auto handle = std::make_unique<Handle>();
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string suffix = ".";  // appended step by step: "." + text trips a false g++ 12 -Wrestrict
    suffix += randomSuffix();
    suffix += ".partial";
    fs::path temporary = target;
    temporary += pathFromUtf8(suffix);
    handle->cleanup.emplace(temporary);
#ifdef _WIN32
    // DELETE: an interrupt removes the file through this handle while it is open.
    handle->file = CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle->file != INVALID_HANDLE_VALUE) {
      handle->cleanup->setHandle(handle->file);
      handle->startFlusher();
      return std::unique_ptr<AtomicFile>(new AtomicFile(destination, what, std::move(temporary), std::move(handle)));
    }
    if (GetLastError() == ERROR_FILE_EXISTS) continue;
#else
    handle->fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle->fd >= 0) {
      dropCachedPages(target);
      handle->startFlusher();
      return std::unique_ptr<AtomicFile>(new AtomicFile(destination, what, std::move(temporary), std::move(handle)));
    }
    if (errno == EEXIST) continue;
#endif
    return RunError{destination, 0, createFailureReason(folder, lastErrorText(), what)};
  }
  return RunError{destination, 0, "no temporary file could be created beside " + std::string(what) + "; try again"};
}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::write(const char* data, std::size_t size) {
  if (!writeFailure_.empty()) return false;
  const std::size_t total = size;
  while (size > 0) {
#ifdef _WIN32
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle_->file, data, chunk, &written, nullptr)) {
      writeFailure_ = lastErrorText();
      return false;
    }
#else
    const ssize_t written = ::write(handle_->fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      writeFailure_ = lastErrorText();
      return false;
    }
#endif
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  handle_->addWritten(total);
  return true;
}

std::optional<RunError> AtomicFile::finish() {
  if (!closed_) {
    closed_ = true;
    handle_->stopFlusher();
    if (writeFailure_.empty()) {
#ifdef _WIN32
      if (!FlushFileBuffers(handle_->file)) writeFailure_ = lastErrorText();
      handle_->cleanup->setHandle(nullptr);
      if (!CloseHandle(handle_->file) && writeFailure_.empty()) writeFailure_ = lastErrorText();
      handle_->file = INVALID_HANDLE_VALUE;
#else
      // Like FlushFileBuffers above: the data is on the disk before it takes its name, and
      // a write error that the system reports only now is not lost.
      if (::fsync(handle_->fd) != 0) writeFailure_ = lastErrorText();
      if (::close(handle_->fd) != 0 && writeFailure_.empty()) writeFailure_ = lastErrorText();
      handle_->fd = -1;
#endif
    }
  }
  if (writeFailure_.empty()) return std::nullopt;
  discard();
  return RunError{destination_, 0, writeFailureReason(what_, writeFailure_)};
}

std::string writeFailureReason(std::string_view what, const std::string& systemText) {
  return std::string(what) + " could not be written (" + systemText +
         "); free disk space or choose another folder, then run again";
}

namespace {

/// Renames `from` to `to`, replacing a file there; on failure, why, as a person is told it
/// for the file that `what` names at `to`.
std::optional<std::string> renameOver(const fs::path& from, const fs::path& to, std::string_view what) {
#ifdef _WIN32
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return std::nullopt;
  }
  const DWORD code = GetLastError();
  const std::string reason = lastErrorText();
  const DWORD attributes = GetFileAttributesW(to.c_str());
  const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
  if (std::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
  const unsigned long code = 0;
  const std::string reason = lastErrorText();
  const bool readOnly = false;  // a rename replaces a read-only file here
#endif
  return replaceFailureReason(what, code, readOnly, reason);
}

}  // namespace

std::optional<RunError> AtomicFile::commit() {
  if (std::optional<RunError> failure = finish()) return failure;
  if (std::optional<std::string> reason = renameOver(temporary_, pathFromUtf8(destination_), what_)) {
    discard();
    return RunError{destination_, 0, std::move(*reason)};
  }
  handle_->cleanup->forget();
  temporary_.clear();
  return std::nullopt;
}

FileSet::~FileSet() = default;  // each file removes its temporary file

void FileSet::add(std::unique_ptr<AtomicFile> file) { files_.push_back(std::move(file)); }

std::optional<RunError> FileSet::commit() {
  // Every file complete on the disk before the first takes its name.
  for (const std::unique_ptr<AtomicFile>& file : files_) {
    if (std::optional<RunError> failure = file->finish()) {
      files_.clear();
      return failure;
    }
  }
  const DeferredInterrupts deferred;
  struct Step {
    AtomicFile* file;
    fs::path destination;
    fs::path aside;  // where the file that was at the destination waits; empty when none was
    bool named = false;
  };
  std::vector<Step> steps;
  steps.reserve(files_.size());
  for (const std::unique_ptr<AtomicFile>& file : files_) steps.push_back({file.get(), pathFromUtf8(file->destination_), {}});
  // Puts back what was there, in reverse order; the new files go back to their temporary
  // names, which their AtomicFile then removes.
  const auto undo = [&] {
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
      std::error_code ec;
      if (step->named) fs::rename(step->destination, step->file->temporary_, ec);
      if (!step->aside.empty()) fs::rename(step->aside, step->destination, ec);
    }
    files_.clear();
  };
  // The files that are there step aside first, each under a name of its own in its folder:
  // one that cannot (open in another program, read-only on Windows) fails the set before
  // anything has changed, and each can come back should a later step fail.
  for (Step& step : steps) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(step.destination, ec);
    if (status.type() == fs::file_type::not_found || ec) continue;
    if (status.type() == fs::file_type::directory) {
      const std::string destination = step.file->destination_;
      const std::string reason = folderInTheWay(step.file->what_);
      undo();
      return RunError{destination, 0, reason};
    }
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(step.destination.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      const std::string destination = step.file->destination_;
      const std::string reason = replaceFailureReason(step.file->what_, ERROR_ACCESS_DENIED, true, "");
      undo();
      return RunError{destination, 0, reason};
    }
#endif
    fs::path aside = step.destination;
    aside += pathFromUtf8("." + randomSuffix() + ".old");
    if (std::optional<std::string> reason = renameOver(step.destination, aside, step.file->what_)) {
      const std::string destination = step.file->destination_;
      undo();
      return RunError{destination, 0, std::move(*reason)};
    }
    step.aside = std::move(aside);
  }
  for (Step& step : steps) {
    if (std::optional<std::string> reason = renameOver(step.file->temporary_, step.destination, step.file->what_)) {
      const std::string destination = step.file->destination_;
      undo();
      return RunError{destination, 0, std::move(*reason)};
    }
    step.named = true;
  }
  for (Step& step : steps) {
    step.file->handle_->cleanup->forget();
    step.file->temporary_.clear();
    std::error_code ec;
    if (!step.aside.empty()) fs::remove(step.aside, ec);
  }
  files_.clear();
  return std::nullopt;
}

void AtomicFile::discard() {
  if (handle_) handle_->stopFlusher();
#ifdef _WIN32
  if (handle_ && handle_->file != INVALID_HANDLE_VALUE) {
    if (handle_->cleanup) handle_->cleanup->setHandle(nullptr);
    CloseHandle(handle_->file);
    handle_->file = INVALID_HANDLE_VALUE;
  }
#else
  if (handle_ && handle_->fd >= 0) {
    ::close(handle_->fd);
    handle_->fd = -1;
  }
#endif
  if (!temporary_.empty()) {
    std::error_code ec;
    fs::remove(temporary_, ec);
    if (handle_ && handle_->cleanup) handle_->cleanup->forget();
    temporary_.clear();
  }
}

}  // namespace qelvo::platform
