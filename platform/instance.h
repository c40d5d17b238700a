#pragma once
#include <QString>

// Detects another running copy of the program through an advisory lock on
// a file. The kernel drops the lock when its process dies, so a crash never
// leaves a stale "running" mark. A copy that finds the lock taken changes
// nothing: the file is opened, never created anew or written.
class SingleInstanceLock {
 public:
  explicit SingleInstanceLock(const QString& lockFile);
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
  // True when this process now holds the lock (no other instance runs).
  bool acquire();
  QString lockPath() const { return path_; }

 private:
  QString path_;
  int fd_ = -1;
};
