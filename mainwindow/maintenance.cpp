#include "mainwindow/maintenance.h"

#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/workfolders.h"
#include "platform/db.h"
#include "platform/files.h"

#include <QTime>

QString CleanTypeName(CleanKind kind) {
  switch (kind) {
    case CleanKind::Errors: return QStringLiteral("error");
    case CleanKind::Sentences: return QStringLiteral("sentence");
    case CleanKind::Progress: return QStringLiteral("progress");
  }
  return {};
}

bool CleanLocalRecords(CleanKind kind, const QString& connUser, const QString& connCourse, QString* error) {
  const bool course = kind == CleanKind::Progress;
  std::unique_ptr<Database> db = Database::Open(course ? connCourse : connUser, error);
  if (!db) return false;
  switch (kind) {
    case CleanKind::Errors:
      return db->exec(QStringLiteral("delete from mistakes where 1=1"), {}, error) &&
             db->exec(QStringLiteral("delete from errSentence where 1=1"), {}, error);
    case CleanKind::Sentences:
      return db->exec(QStringLiteral("delete from userSntn where 1=1"), {}, error);
    case CleanKind::Progress:
      return db->exec(QStringLiteral("update unittree set VISITED = '1'"), {}, error);
  }
  return false;
}

bool ServerResetDone(const QString& reply) { return reply.trimmed().startsWith(QLatin1String("OK")); }

void RestartPlanOn(const QDate& today) {
  gdScheduleStart = QDateTime(today, QTime(0, 0, 0));
  gdScheduleEnd = QDateTime(today.addDays(giScheduleDays), QTime(23, 59, 59));
}

bool RebuildEngineFiles(const QString& package, const QString& engineFolder, int timeoutMs) {
  QString folder = engineFolder;
  if (folder.endsWith('/')) folder.chop(1);
  // The error list is deleted and extracted anew: no kept connection may
  // go on reading the old one.
  Database::ReleaseShared();
  if (FolderExists(folder)) DeleteFolderEx(folder);
  MakeFolder(folder, 0700);
  RunPackageAndWait(package, QStringLiteral("synteq"), folder, timeoutMs);
  if (!FileExists(folder + "/synteq2.exe") || !FileExists(folder + "/data/err4list.mdb")) return false;
  return ResetRegistrySet(QStringLiteral("RESET"));
}
