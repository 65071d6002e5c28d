/*
 * Gives tests a throwaway folder and byte-exact reading and writing, on which the snapshots that
 * show whether a run changed anything are built. Setup and file failures throw, while clean-up
 * ignores them, as a destructor must not throw.
 */
#include "faults/temp_folder.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace qelvo::faults {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  // mkdtemp replaces the six X in place, so it needs a string it can change.
  std::string pattern = (fs::temp_directory_path() / "qelvo-faults-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // A test may have taken write permission away from a folder inside.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // The increment is what enters a folder, so its permissions are widened before that.
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

fs::path TempFolder::write(std::string_view name, std::string_view bytes) const {
  const fs::path file = path_ / name;
  writeBytes(file, bytes);
  return file;
}

std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream content;
  // An empty file sets failbit on `content`, but str() still returns an empty string.
  content << in.rdbuf();
  return std::move(content).str();
}

void writeBytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Without the flush, a write error could stay unseen in the buffer.
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

FolderSnapshot snapshot(const fs::path& folder) {
  FolderSnapshot entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    // The map sorts by name, so snapshots compare equal whatever order the folder is walked in.
    entries[entry.path().filename().string()] = entry.is_directory() ? "<folder>" : readBytes(entry.path());
  }
  return entries;
}

}  // namespace qelvo::faults
