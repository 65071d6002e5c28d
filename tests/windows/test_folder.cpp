/*
 * Gives a test a throwaway directory tree whose UTF-8 names pass through platform::pathFromUtf8
 * before reaching the file system, and deletes the tree from root_ down at destruction.
 */
#include "test_folder.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "episode_file/grouped_file_name.h"
#include "platform/platform.h"

namespace qelvo::test {

namespace fs = std::filesystem;

TestFolder::TestFolder(std::string_view name) {
  // The counter separates folders made within one process, the random number those of processes
  // running at once.
  static std::atomic<int> counter{0};
  std::random_device random;
  root_ = fs::temp_directory_path() /
          ("qelvo-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
  // `name` must be relative: joining an absolute path would discard root_, which is all the
  // destructor removes.
  folder_ = root_ / platform::pathFromUtf8(name);
  fs::create_directories(folder_);
}

TestFolder::~TestFolder() {
  // With an error code remove_all reports failure without throwing; an exception leaving a
  // destructor would end the test program.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

std::string TestFolder::text() const { return platform::utf8FromPath(folder_.lexically_normal()); }

std::string TestFolder::pathOf(std::string_view name) const {
  std::string path = text();
  path += pathSeparator();
  path += name;
  return path;
}

void TestFolder::write(std::string_view name, std::string_view bytes) const {
  // Binary mode keeps Windows from turning "\n" into "\r\n".
  std::ofstream out(folder_ / platform::pathFromUtf8(name), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write test file " + std::string(name));
}

std::string TestFolder::read(std::string_view name) const {
  std::ifstream in(folder_ / platform::pathFromUtf8(name), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read test file " + std::string(name));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> TestFolder::entries() const {
  std::vector<fs::path> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename());
  // Directory iteration order is unspecified, so sorting makes comparisons repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qelvo::test
