// A damaged upload queue file: found, set aside, and replaced by a fresh
// queue holding what could be read of it.
#include "foundation/filetable.h"
#include "foundation/globals.h"
#include "foundation/msgbox.h"
#include "foundation/uploadqueue.h"
#include "foundation/userdb.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/trace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>

namespace uploadqueue {

namespace {

// Far above what a queue ever holds (a few hundred bytes an upload): a
// larger file is no queue of ours, and is not read whole to find out.
constexpr qint64 kMaxQueueBytes = kQueueFileLimit;

const QString kUnreadSuffix = QStringLiteral(".unread");

// The columns the program reads and writes.
const QStringList& QueueColumns() {
  static const QStringList columns = {"seq", "pno", "pass", "courseId", "qcode", "flag", "errcode", "s", "queued"};
  return columns;
}

// Far more uploads than a queue ever holds: reading stops there.
constexpr int kMaxSalvagedRows = 1000000;

// Copies the uploads of the set-aside file into the fresh queue, oldest
// first and under their own numbers, as far as they can be read: a file
// cut short still gives the rows before the cut, and of a file grown
// huge only the pages its database uses are read. *whole tells whether
// the table was read to its end.
int Salvage(const QString& aside, bool* whole) {
  *whole = false;
  QFileInfo file(aside);
  if (!file.isFile() || file.isSymLink()) return 0;
  std::shared_ptr<Database> db = Database::Shared(QueuePath());
  if (!db || !db->exec(QStringLiteral("ATTACH DATABASE ? AS old"), {aside})) return 0;
  const QString columns = QueueColumns().join(QStringLiteral(", "));
  int moved = 0;
  {
    Transaction tx(*db);
    Statement read(*db, QStringLiteral("select ") + columns + QStringLiteral(" from old.uploadqueue order by seq"));
    Statement write(*db, QStringLiteral("insert into main.uploadqueue (") + columns +
                             QStringLiteral(") values (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    bool ok = tx.active() && read.ok() && write.ok();
    while (ok && moved < kMaxSalvagedRows && read.next()) {
      SqlParams row;
      for (int i = 0; i < QueueColumns().size(); ++i) row << (read.isNull(i) ? QVariant() : QVariant(read.text(i)));
      write.reset();
      ok = write.bind(row) && (write.next(), write.done());
      if (ok) ++moved;
    }
    *whole = ok && read.done();
    if (!tx.commit()) {
      moved = 0;
      *whole = false;
    }
  }
  db->exec(QStringLiteral("DETACH DATABASE old"));
  return moved;
}

// Marks the set-aside file as one whose uploads could not all be read:
// its name gets kUnreadSuffix, its companions follow.
QString MarkUnread(const QString& aside) {
  const QString unread = aside + kUnreadSuffix;
  if (!RenameNoReplace(aside, unread)) {
    Trace("cannot mark as unread: " + aside);
    return aside;
  }
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    if (QFileInfo::exists(aside + QLatin1String(suffix)))
      RenameNoReplace(aside + QLatin1String(suffix), unread + QLatin1String(suffix));
  return unread;
}

}  // namespace

QString QueueFileProblem() {
  const QString path = QueuePath();
  QString problem = DatabaseFileProblem(path, kMaxQueueBytes);
  if (!problem.isEmpty()) return problem;
  // One that is not the learner's own file would refuse every attempt's
  // upload row, and so the attempt: it is damaged like any other.
  if (QFileInfo::exists(path) && !IsOwn(path, OwnKind::File, &problem)) return problem;
  QFileInfo file(path);
  // Missing, or made and never written (a kill before its table): the
  // table is made on first use.
  if (!file.exists() || file.size() == 0) return QString();
  const QStringList columns = TableColumns(path, QStringLiteral("uploadqueue"));
  if (columns.isEmpty()) return QStringLiteral("no upload queue table");
  for (const QString& c : QueueColumns())
    if (!columns.contains(c, Qt::CaseInsensitive)) return QStringLiteral("no column ") + c;
  return QString();
}

bool ReplaceDamagedQueue(QueueRepair* repair, QString* error) {
  const QString detail = QueueFileProblem();
  if (detail.isEmpty()) return false;
  const QString path = QueuePath();
  Trace("upload queue damaged: " + detail);
  QueueRepair out;
  out.keptAs = SetDamagedFileAside(path, error);
  if (out.keptAs.isEmpty()) return false;
  ForgetRefused();
  if (!EnsureQueue(error)) {
    // No fresh queue to read it into: it counts as holding uploads.
    Trace("upload queue not made afresh, damaged file kept as " + MarkUnread(out.keptAs));
    return false;
  }
  out.moved = Salvage(out.keptAs, &out.whole);
  // What could not be read may be uploads of any course: the file counts
  // as holding some for as long as it lies there.
  if (!out.whole) out.keptAs = MarkUnread(out.keptAs);
  Trace(QStringLiteral("upload queue replaced, damaged file kept as %1, %2 uploads moved%3")
            .arg(out.keptAs)
            .arg(out.moved)
            .arg(out.whole ? QString() : QStringLiteral(", the rest could not be read")));
  if (repair) *repair = out;
  return true;
}

bool UnreadQueueKept() {
  const QString path = QueuePath();
  if (path.isEmpty()) return false;
  const QFileInfo queue(path);
  return !QDir(queue.path())
              .entryList({queue.fileName() + QStringLiteral(".damaged-*") + kUnreadSuffix},
                         QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
              .isEmpty();
}

void TellQueueReplaced(const QueueRepair& repair) {
  MessageBoxWait(repair.whole ? QStringLiteral("1007") : QStringLiteral("1008"), 1, QStringLiteral("OK"),
                 QStringLiteral("1"));
}

}  // namespace uploadqueue
