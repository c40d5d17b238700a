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
#include <sys/stat.h>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>

namespace uploadqueue {

namespace {

// Far above what a queue ever holds (a few hundred bytes an upload): a
// larger file is no queue of ours, and is not read whole to find out.
constexpr qint64 kMaxQueueBytes = kQueueFileLimit;

const QString kUnreadSuffix = QStringLiteral(".unread");
// A kept file whose uploads the learner chose to go on without.
const QString kSkippedSuffix = QStringLiteral(".skipped");

constexpr int kStampLength = 19;

// The columns the program reads and writes.
const QStringList& QueueColumns() {
  static const QStringList columns = {"seq", "pno", "pass", "courseId", "qcode", "flag", "errcode", "s", "queued"};
  return columns;
}

// Far more uploads than a queue ever holds: reading stops there.
constexpr int kMaxSalvagedRows = 1000000;

// Copies the rows of table from the set-aside file (attached as "old")
// into the fresh queue, oldest first and under their own numbers, as far
// as they can be read: a file cut short still gives the rows before the
// cut, and of a file grown huge only the pages its database uses are read.
// *whole tells whether the table was read to its end; a database that
// reads as one but never had the table holds none of its rows.
int CopyRows(Database& db, const QString& table, const QStringList& columns, bool* whole) {
  *whole = false;
  bool noTable = false;
  {
    Recordset rs = Recordset::Query(
        db, QStringLiteral("select count(*) from old.sqlite_master where type = 'table' and name = ?"), {table});
    noTable = rs.ok() && !rs.EOF_() && rs.Field(0).toInt() == 0;
  }
  if (noTable) {
    *whole = true;
    return 0;
  }
  const QString list = columns.join(QStringLiteral(", "));
  QStringList marks;
  for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
  int moved = 0;
  Transaction tx(db);
  Statement read(db, QStringLiteral("select %1 from old.%2 order by %3").arg(list, table, columns.first()));
  Statement write(db, QStringLiteral("insert into main.%1 (%2) values (%3)").arg(table, list, marks.join(", ")));
  bool ok = tx.active() && read.ok() && write.ok();
  while (ok && moved < kMaxSalvagedRows && read.next()) {
    SqlParams row;
    for (int i = 0; i < columns.size(); ++i) row << (read.isNull(i) ? QVariant() : QVariant(read.text(i)));
    write.reset();
    ok = write.bind(row) && (write.next(), write.done());
    if (ok) ++moved;
  }
  *whole = ok && read.done();
  if (!tx.commit()) {
    *whole = false;
    return 0;
  }
  return moved;
}

// Copies the uploads (and the queued requests) of the set-aside file into
// the fresh queue as far as they can be read; *whole tells whether both
// were read to their end.
int Salvage(const QString& aside, bool* whole) {
  *whole = false;
  QFileInfo file(aside);
  if (!file.isFile() || file.isSymLink()) return 0;
  std::shared_ptr<Database> db = Database::Shared(QueuePath());
  if (!db || !db->exec(QStringLiteral("ATTACH DATABASE ? AS old"), {aside})) return 0;
  bool uploadsWhole = false, requestsWhole = false;
  const int moved = CopyRows(*db, QStringLiteral("uploadqueue"), QueueColumns(), &uploadsWhole);
  CopyRows(*db, QStringLiteral("queuedrequests"),
           {"id", "pno", "courseId", "page", "body", "afterseq", "queued"}, &requestsWhole);
  *whole = uploadsWhole && requestsWhole;
  db->exec(QStringLiteral("DETACH DATABASE old"));
  return moved;
}

// Renames a set-aside file, its companions with it; from when it cannot be
// renamed.
QString Rename(const QString& from, const QString& to) {
  if (!RenameNoReplace(from, to)) {
    Trace("cannot rename " + from);
    return from;
  }
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    if (QFileInfo::exists(from + QLatin1String(suffix)))
      RenameNoReplace(from + QLatin1String(suffix), to + QLatin1String(suffix));
  return to;
}

// Marks the set-aside file as one whose uploads could not all be read.
QString MarkUnread(const QString& aside) { return Rename(aside, aside + kUnreadSuffix); }

// True when the bytes at p begin with a queue row's stamp, the time it was
// queued: "2026-12-12 10:00:00".
bool StampAt(const char* p) {
  static const char form[] = "dddd-dd-dd dd:dd:dd";
  for (int i = 0; i < kStampLength; ++i) {
    if (form[i] == 'd' ? (p[i] < '0' || p[i] > '9') : p[i] != form[i]) return false;
  }
  return true;
}

// Whether a set-aside file that could not be read whole may still hold
// uploads: every queue row carries the stamp of when it was queued, so a
// file without one anywhere (garbage, zeros, a folder) holds none, and
// keeps no sync waiting. A file too large to look through may.
bool MayHoldUploads(const QString& aside) {
  const QFileInfo info(aside);
  if (!info.isFile() || info.isSymLink()) return false;
  if (info.size() > kMaxQueueBytes) return true;
  QFile file(aside);
  if (!file.open(QIODevice::ReadOnly)) return true;
  QByteArray carried;
  while (!file.atEnd()) {
    const QByteArray block = file.read(1 << 20);
    if (block.isEmpty()) return !file.atEnd();
    // The last bytes of a block go on with the next: a stamp may span two.
    const QByteArray bytes = carried + block;
    for (qsizetype i = 0; i + kStampLength <= bytes.size(); ++i)
      if (StampAt(bytes.constData() + i)) return true;
    carried = bytes.right(kStampLength - 1);
  }
  return false;
}

QString& ShownPath() {
  static QString path;
  return path;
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
    Trace("upload queue not made afresh, damaged file kept as " +
          (MayHoldUploads(out.keptAs) ? MarkUnread(out.keptAs) : out.keptAs));
    return false;
  }
  out.moved = Salvage(out.keptAs, &out.whole);
  if (!out.whole && !MayHoldUploads(out.keptAs)) {
    Trace("damaged upload queue holds no uploads");
    out.whole = true;
  }
  // What could not be read may be uploads of any course: the file counts
  // as holding some until the learner lets it go (SkipUnreadQueue).
  if (!out.whole) out.keptAs = MarkUnread(out.keptAs);
  Trace(QStringLiteral("upload queue replaced, damaged file kept as %1, %2 uploads moved%3")
            .arg(out.keptAs)
            .arg(out.moved)
            .arg(out.whole ? QString() : QStringLiteral(", the rest could not be read")));
  if (repair) *repair = out;
  return true;
}

QStringList UnreadQueuesKept() {
  const QString path = QueuePath();
  if (path.isEmpty()) return {};
  const QFileInfo queue(path);
  const QDir folder(queue.path());
  QStringList out;
  for (const QString& name : folder.entryList({queue.fileName() + QStringLiteral(".damaged-*") + kUnreadSuffix},
                                              QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden |
                                                  QDir::NoDotAndDotDot,
                                              QDir::Name))
    out << folder.filePath(name);
  return out;
}

bool UnreadQueueKept() { return !UnreadQueuesKept().isEmpty(); }

bool SkipUnreadQueue(const QString& kept, QString* keptAs) {
  if (!kept.endsWith(kUnreadSuffix)) return false;
  // A name already taken (by anything) gets a number, as MoveAside does:
  // the learner's choice never fails for want of a name.
  const QString base = kept.chopped(kUnreadSuffix.size()) + kSkippedSuffix;
  for (int n = 1; n < 100; ++n) {
    const QString to = n == 1 ? base : base + "-" + QString::number(n);
    struct stat st {};
    if (::lstat(QFile::encodeName(to).constData(), &st) == 0) continue;
    const QString now = Rename(kept, to);
    if (keptAs) *keptAs = now;
    if (now != to) return false;
    Trace("upload queue let go, kept as " + to);
    return true;
  }
  return false;
}

QString ShownQueueFile() { return ShownPath(); }
void SetShownQueueFile(const QString& path) { ShownPath() = path; }

void TellQueueReplaced(const QueueRepair& repair) {
  SetShownQueueFile(repair.keptAs);
  MessageBoxWait(repair.whole ? QStringLiteral("1007") : QStringLiteral("1008"), 1, QStringLiteral("OK"),
                 QStringLiteral("1"));
}

}  // namespace uploadqueue
