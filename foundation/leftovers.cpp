#include "foundation/leftovers.h"

#include "foundation/updatejournal.h"
#include "platform/files.h"
#include "platform/trace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/stat.h>
#include <unistd.h>

QStringList CleanInstallLeftovers(const QString& root) {
  static const QRegularExpression package(QStringLiteral("^[A-Za-z0-9_-]+\\.giz(\\.part)?$"));
  static const QRegularExpression stage(QStringLiteral("^classdata[0-9]+$"));
  QStringList removed;
  const QFileInfoList entries =
      QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& e : entries) {
    const QString name = e.fileName();
    if (e.isSymLink()) continue;
    bool gone = false;
    if (e.isFile() && package.match(name).hasMatch())
      gone = QFile::remove(e.filePath());
    else if (e.isDir() && stage.match(name).hasMatch())
      gone = DeleteFolderForce(e.filePath());
    if (gone) removed << name;
  }
  return removed;
}

QString UpdateDownloadFolderTemplate(const QString& tmpPath, const QString& code) {
  return tmpPath + "/" + code + QStringLiteral("-download.XXXXXX");
}

QStringList RemoveUpdateDownloads(const QString& tmpPath, const QString& code) {
  QStringList removed;
  if (tmpPath.isEmpty() || code.isEmpty()) return removed;
  QStringList names = {code + "main.exe", code + "_setup.exe"};
  if (code == QLatin1String("syq")) names = {QStringLiteral("synteq.exe")};
  if (code == QLatin1String("vam")) names = {QStringLiteral("vammain.exe"), QStringLiteral("setup.exe")};
  QStringList files;
  for (const QString& n : names) files << n << n + ".part";
  const QRegularExpression folder("^" + QRegularExpression::escape(code) + "-download\\.[A-Za-z0-9]{6}$");
  const QStringList entries = QDir(tmpPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                       QDir::NoDotAndDotDot);
  for (const QString& name : entries) {
    const bool file = files.contains(name);
    if (!file && !folder.match(name).hasMatch()) continue;
    const QString path = tmpPath + "/" + name;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // Another user's entry stays where it is: it was never ours to read
    // or remove.
    if (::lstat(native.constData(), &st) != 0 || st.st_uid != ::geteuid()) continue;
    bool gone = false;
    if (S_ISLNK(st.st_mode) || (file && S_ISREG(st.st_mode)))
      gone = ::unlink(native.constData()) == 0;
    else if (!file && S_ISDIR(st.st_mode))
      gone = DeleteFolderForce(path);
    if (gone) removed << name;
  }
  return removed;
}

bool RemoveUpdateDownloadsUnlessUpdating(const QString& tmpPath, const QString& code, const QString& programFolder,
                                         QStringList* removed) {
  // Held while removing, so an updater starting meanwhile waits until
  // the removal is over instead of losing the folder it has just made.
  UpdateFolderLock lock(programFolder);
  if (!lock.acquire()) {
    if (!lock.refused()) return false;
    // A lock that is not the learner's own (or lies in a folder others
    // may write) is no updater's of his: every updater refuses such a
    // folder before it downloads, so none can be at work.
    Trace("update lock refused " + lock.refusal().path + ": " + lock.refusal().offence);
  }
  const QStringList gone = RemoveUpdateDownloads(tmpPath, code);
  if (removed) *removed = gone;
  return true;
}
