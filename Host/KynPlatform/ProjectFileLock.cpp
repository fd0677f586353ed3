// Advisory locks on project files, one descriptor per file and process.
#include "Host/KynPlatform/ProjectFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using FileKey = std::pair<uint64_t, uint64_t>;   // device, inode

struct SharedHold {
  int fd;
  int users;
};

// The files this process holds shared. Never destroyed: a database kept in a
// static may close at exit after this file's statics would have ended.
std::mutex& TableMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}
std::map<FileKey, SharedHold>& Table() {
  static std::map<FileKey, SharedHold>* const table = new std::map<FileKey, SharedHold>();
  return *table;
}

bool KeyOfPath(char const* path, FileKey& key) {
  struct stat info;
  if (!path || stat(path, &info) != 0) return false;
  key = {uint64_t(info.st_dev), uint64_t(info.st_ino)};
  return true;
}

// A descriptor of path when path is still the file of key, else -1.
int OpenFileOf(char const* path, FileKey const& key) {
  int const fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) == 0 && FileKey{uint64_t(info.st_dev), uint64_t(info.st_ino)} == key) return fd;
  close(fd);
  return -1;
}

}  // namespace

std::unique_ptr<ProjectFileLock> ProjectFileLock::Share(char const* path, int waitMs) {
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (true) {
    FileKey key;
    if (!KeyOfPath(path, key)) return nullptr;
    {
      std::lock_guard lock(TableMutex());
      auto held = Table().find(key);
      if (held != Table().end()) {
        ++held->second.users;
        return std::unique_ptr<ProjectFileLock>(new ProjectFileLock(key.first, key.second, -1));
      }
      int const fd = OpenFileOf(path, key);
      if (fd >= 0) {
        if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
          // The file may have been replaced between the look-up and the lock: hold the one at path.
          FileKey now;
          if (KeyOfPath(path, now) && now == key) {
            Table()[key] = SharedHold{fd, 1};
            return std::unique_ptr<ProjectFileLock>(new ProjectFileLock(key.first, key.second, -1));
          }
        } else if (errno != EWOULDBLOCK && errno != EINTR) {
          close(fd);
          return nullptr;
        }
        close(fd);
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

HostStatus ProjectFileLock::TryExclusive(char const* path, std::unique_ptr<ProjectFileLock>& held) {
  held = nullptr;
  FileKey key;
  if (!KeyOfPath(path, key)) return HostStatus::Error(HostError::Io, "it cannot be read");
  char const* const open = "it is open in a session; close the session first";
  std::lock_guard lock(TableMutex());
  if (Table().count(key)) return HostStatus::Error(HostError::Refused, open);
  int const fd = OpenFileOf(path, key);
  if (fd < 0) return HostStatus::Error(HostError::Io, "it cannot be opened to lock it");
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return HostStatus::Error(HostError::Refused, open);
  }
  held.reset(new ProjectFileLock(key.first, key.second, fd));
  return HostStatus::Ok();
}

ProjectFileLock::~ProjectFileLock() {
  if (m_exclusiveFd >= 0) {
    close(m_exclusiveFd);
    return;
  }
  std::lock_guard lock(TableMutex());
  auto held = Table().find(FileKey{m_device, m_inode});
  if (held == Table().end() || --held->second.users > 0) return;
  close(held->second.fd);
  Table().erase(held);
}
