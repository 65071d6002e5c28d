#include "support/temp_folder.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/platform.h"

namespace qelvo::test {

namespace fs = std::filesystem;

namespace {

// Straight from the standard library, not through the program's own conversions: a name
// that the program garbles on its way to the system must not come back looking right.
std::string listedName(const fs::directory_entry& entry) {
  const std::u8string name = entry.path().filename().u8string();
  return {name.begin(), name.end()};
}

// Gives back the write permission that a test may have taken away, folder by folder
// before looking inside, so that everything can be removed.
void allowRemoval(const fs::path& folder) {
  std::error_code ec;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->symlink_status(typeError).type() == fs::file_type::directory) allowRemoval(it->path());
  }
}

}  // namespace

TempFolder::TempFolder(std::string_view name) {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const fs::path temporary = fs::temp_directory_path();
  // create_directory is false for a name that exists already: no two tests, of this
  // process or another, ever share a folder.
  do {
    root_ = temporary / ("qelvo-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
  } while (!fs::create_directory(root_));
  folder_ = (name.empty() ? root_ : root_ / platform::pathFromUtf8(name)).lexically_normal();
  fs::create_directories(folder_);
}

TempFolder::~TempFolder() {
  allowRemoval(root_);
  std::error_code ec;
  fs::remove_all(root_, ec);
}

std::string TempFolder::path(std::string_view name) const {
  std::string text = platform::utf8FromPath(folder_);
  if (!name.empty()) {
    text += static_cast<char>(fs::path::preferred_separator);
    text += name;
  }
  return text;
}

fs::path TempFolder::fsPath(std::string_view name) const {
  return name.empty() ? folder_ : folder_ / platform::pathFromUtf8(name);
}

std::string TempFolder::write(std::string_view name, std::string_view bytes) const {
  const fs::path file = fsPath(name);
  fs::create_directories(file.parent_path());
  writeBytes(file, bytes);
  return path(name);
}

std::string TempFolder::read(std::string_view name) const { return readBytes(fsPath(name)); }

std::vector<std::string> TempFolder::entries(std::string_view name) const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(fsPath(name))) names.push_back(listedName(entry));
  std::sort(names.begin(), names.end());
  return names;
}

std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + platform::utf8FromPath(file));
  std::ostringstream content;
  content << in.rdbuf();
  return std::move(content).str();
}

void writeBytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + platform::utf8FromPath(file));
}

FolderSnapshot snapshot(const fs::path& folder) {
  FolderSnapshot entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    entries[listedName(entry)] = entry.is_directory() ? "<folder>" : readBytes(entry.path());
  }
  return entries;
}

}  // namespace qelvo::test
