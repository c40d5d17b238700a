#include "foundation/leftovers.h"

#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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

