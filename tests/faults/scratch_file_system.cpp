/*
 * Mounts a small tmpfs on a fresh folder so that tests can meet a full or read-only disk. The
 * first mount call moves its thread into a private mount namespace, and the outcome is kept in a
 * static: later calls reuse that namespace or return the same refusal. Failures are told through
 * `why`, and the destructor detaches the mount before removing the folder.
 */
#include "faults/scratch_file_system.h"

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

namespace qelvo::faults {

namespace fs = std::filesystem;

namespace {

std::string systemError() { return std::strerror(errno); }

bool writeProcFile(const char* file, const std::string& text) {
  std::ofstream out(file);
  out << text;
  // The stream buffers the text, so the kernel's answer is known only after the flush.
  return static_cast<bool>(out.flush());
}

/// Moves this thread into a mount namespace of its own whose mounts do not propagate back.
/// Without root, tries a user namespace in which this process is root.
std::optional<std::string> enterPrivateMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    // Kept now, because the second unshare overwrites errno.
    const std::string asRoot = systemError();
    // Read before the unshare: in a new user namespace without a map these calls no longer return
    // the outer ids.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return "no private mount namespace (" + asRoot + "; as a user: " + systemError() +
             "); run as root or allow unprivileged user namespaces";
    }
    // An unprivileged process may write gid_map only after setgroups is denied. User 1000 gives
    // the map "0 1000 1": one id, root inside, 1000 outside.
    if (!writeProcFile("/proc/self/setgroups", "deny") ||
        !writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "the user namespace's id maps cannot be written";
    }
  }
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return "mounts cannot be made private (" + systemError() + ")";
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<ScratchFileSystem> ScratchFileSystem::mount(std::size_t bytes, std::string& why) {
  static const std::optional<std::string> refusal = enterPrivateMountNamespace();
  if (refusal) {
    why = *refusal;
    return nullptr;
  }
  std::string pattern = (fs::temp_directory_path() / "qelvo-scratch-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    why = "no folder to mount on (" + systemError() + ")";
    return nullptr;
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", pattern.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why = "tmpfs cannot be mounted (" + systemError() + ")";
    ::rmdir(pattern.c_str());
    return nullptr;
  }
  return std::unique_ptr<ScratchFileSystem>(new ScratchFileSystem(pattern, bytes));
}

ScratchFileSystem::~ScratchFileSystem() {
  ::umount2(folder_.c_str(), MNT_DETACH);
  ::rmdir(folder_.c_str());
}

bool ScratchFileSystem::makeReadOnly(std::string& why) {
  const std::string options = "size=" + std::to_string(bytes_) + ",mode=0755";
  // A remount sets the flags anew, so nosuid and nodev are repeated.
  if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why = "tmpfs cannot be remounted read-only (" + systemError() + ")";
    return false;
  }
  return true;
}

}  // namespace qelvo::faults
