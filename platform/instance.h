#pragma once
#include <QString>

// Detects another running copy of the program through an advisory lock on
// a file. The kernel drops the lock when its process dies, so a crash never
// leaves a stale "running" mark. A copy that finds the lock taken changes
// nothing: the file is opened, never created anew or written.
class SingleInstanceLock {
 public:
  enum class State {
    Held,           // this process holds the lock: no other copy runs
    HeldElsewhere,  // another running copy holds it
    // No lock can be held here (it cannot be made, or the file system
    // keeps no locks): whether another copy runs cannot be told.
    Unavailable,
  };
  explicit SingleInstanceLock(const QString& lockFile);
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
  // Takes the lock. Whatever stands at its name that is not the learner's
  // own regular file (a folder, a pipe, a link, a file that cannot be
  // opened, another user's file) is set aside beside it (MoveAside,
  // "damaged") and a fresh lock made; why (optional) says why the state
  // is Unavailable.
  State acquire(QString* why = nullptr);
  QString lockPath() const { return path_; }

 private:
  QString path_;
  int fd_ = -1;
};
