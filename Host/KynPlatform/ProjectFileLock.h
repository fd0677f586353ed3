// Whether a project file is open somewhere. Every open project database holds a
// shared advisory lock (flock) on its file; whoever replaces or removes the file
// first takes that lock exclusively and keeps it until the new file is in place,
// so a file can never be replaced under an open session, and a session opening
// meanwhile waits and then opens the new file.
//
// A process keeps one descriptor per locked file however many databases share it:
// closing any descriptor of a file drops the POSIX locks that SQLite holds on it
// in this process, so that descriptor is closed only when its last user is gone.
#pragma once

#include <cstdint>
#include <memory>

#include "Clustrel/host/KynTypes.h"
#include "Host/Util/HostStatus.h"

class ProjectFileLock {
 public:
  // Holds path's file shared, waiting up to waitMs while it is held exclusively.
  // Null when the file cannot be opened or stays held.
  static std::unique_ptr<ProjectFileLock> Share(char const* path, int waitMs);
  // Holds path's file exclusively in held. A Refused failure ("it is open in a
  // session; ...") when it is open anywhere (in this process or another), an Io
  // failure when it cannot be read or opened; held is null then.
  static HostStatus TryExclusive(char const* path, std::unique_ptr<ProjectFileLock>& held);

  ~ProjectFileLock();
  ProjectFileLock(ProjectFileLock const&) = delete;
  ProjectFileLock& operator=(ProjectFileLock const&) = delete;

 private:
  ProjectFileLock(uint64_t device, uint64_t inode, int exclusiveFd)
      : m_device(device), m_inode(inode), m_exclusiveFd(exclusiveFd) {}

  uint64_t m_device, m_inode;   // the file held
  int m_exclusiveFd;            // -1 for a shared hold, whose descriptor the process table keeps
};
