// Takes the single-instance lock at a path, as a starting copy of the
// program does, and says what it found on its first line of output:
// "held", "elsewhere" or "unavailable: <why>". A holder keeps the lock
// until its input closes.
// Run: lock_child LOCK_FILE
#include "platform/instance.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  SingleInstanceLock lock(QString::fromLocal8Bit(argv[1]));
  QString why;
  const SingleInstanceLock::State state = lock.acquire(&why);
  const QByteArray line = state == SingleInstanceLock::State::Held          ? QByteArray("held")
                          : state == SingleInstanceLock::State::HeldElsewhere ? QByteArray("elsewhere")
                                                                              : "unavailable: " + why.toLocal8Bit();
  std::printf("%s\n", line.constData());
  std::fflush(stdout);
  if (state != SingleInstanceLock::State::Held) return 0;
  char c;
  while (::read(STDIN_FILENO, &c, 1) > 0) {
  }
  return 0;
}
