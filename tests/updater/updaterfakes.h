#pragma once
// Stand-ins for what the update procedure talks to in the updater's tests:
// a download serving a prepared file, a view
// that records, a starter that only notes what it would start; and a
// snapshot of a folder to compare before and after.
#include "platform/files.h"
#include "tests/support/testenv.h"
#include "updater/updateprocedure.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <sys/stat.h>

namespace updaterfakes {

// Serves one prepared file as the download.
class FileDownload : public IVicDownload {
 public:
  QString source;
  int calls = 0;
  std::optional<bool> StartTheStinkinDownLoad(const QString&, const QString& file) override {
    ++calls;
    return CopyFileOverwrite(source, file);
  }
  void KillVic() override {}
  int DeleteVicCache(const QString&) override { return 0; }
};

class RecordingView : public IUpdaterView {
 public:
  QStringList logs, messages;
  void Log(const QString& t) override { logs << t; }
  void ProgressStarted() override {}
  void ProgressEnded() override {}
  void Message(const QString& t, const QString&, const QString&) override { messages << t; }
};

// Notes each program it is asked to start with the second line of its
// file (the test programs echo a word there), and the bytes of the last.
class FakeStarter : public IStarter {
 public:
  QStringList started;
  QByteArray lastBytes;
  bool newProgramRuns = true;
  long long pid = 4242;  // -1: the system refuses to start it
  long long Start(const QString& program, const QStringList&, const QString&) override {
    lastBytes = testenv::ReadFile(program);
    started << program + " " + QString::fromUtf8(lastBytes).section('\n', 1, 1);
    return pid;
  }
  bool StartedWell(long long, int) override { return newProgramRuns; }
};

// Every entry below root: paths, link targets, and for files their mode,
// owner, modification time and bytes; to compare a folder before and after.
inline QMap<QString, QByteArray> Snapshot(const QString& root) {
  QMap<QString, QByteArray> all;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    const QFileInfo fi(p);
    const QString rel = QDir(root).relativeFilePath(p);
    struct stat st {};
    ::lstat(QFile::encodeName(p).constData(), &st);
    const QByteArray owner = QByteArray::number(st.st_uid) + ":";
    if (fi.isSymLink()) {
      all[rel] = "link:" + owner + fi.symLinkTarget().toUtf8();
    } else if (fi.isDir()) {
      all[rel] = "dir:" + owner + QByteArray::number(st.st_mode);
    } else {
      all[rel] = QByteArray::number(st.st_mode) + ":" + owner + QByteArray::number(qint64(st.st_mtim.tv_sec)) +
                 "." + QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ":" + testenv::ReadFile(p);
    }
  }
  return all;
}

}  // namespace updaterfakes
