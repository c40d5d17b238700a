// Drains the upload queue of a work root to a server, as the program's
// worker does, and kills itself (SIGKILL) at a chosen step of a chosen
// upload: what a program killed in the middle of a drain leaves behind.
// Run: queue_drain_child WORK_ROOT SERVER_BASE [sending|replied|removed SEQ]
#include "foundation/globals.h"
#include "foundation/uploadqueue.h"

#include <QCoreApplication>
#include <csignal>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) return 2;
  gsTmpPath = QString::fromLocal8Bit(argv[1]);
  gsMainServerURL = QString::fromLocal8Bit(argv[2]);
  gsSoftCode = "lxr";
  gsPno = "A123";
  gsPassword = "pw";
  if (argc > 4) {
    const QString name = QString::fromLatin1(argv[3]);
    const uploadqueue::RoundStep step = name == "sending"   ? uploadqueue::RoundStep::Sending
                                        : name == "replied" ? uploadqueue::RoundStep::Replied
                                                            : uploadqueue::RoundStep::Removed;
    const qint64 seq = QString::fromLatin1(argv[4]).toLongLong();
    uploadqueue::SetRoundStepHook([step, seq](uploadqueue::RoundStep s, qint64 at) {
      if (s == step && at == seq) std::raise(SIGKILL);
    });
  }
  return uploadqueue::DrainAndWait("C01") ? 0 : 1;
}
