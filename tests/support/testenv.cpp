#include "tests/support/testenv.h"

#include "foundation/globals.h"
#include "platform/db.h"
#include "platform/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <sys/stat.h>

namespace testenv {

QString BinDir() { return QStringLiteral(LEXORIN_BIN_DIR); }
QString ToolsDir() { return QStringLiteral(LEXORIN_TOOLS_DIR); }
QString SourceDir() { return QStringLiteral(LEXORIN_SOURCE_DIR); }

bool InstallProgramFolder(const QString& folder, QString* output) {
  QProcess install;
  install.setProcessChannelMode(QProcess::MergedChannels);
  install.start(QStringLiteral(LEXORIN_CMAKE), {"-DLEXORIN_ALLOW_DEVELOPMENT_KEY=ON", "-DCMAKE_INSTALL_PREFIX=" + folder,
                                                 "-P", QStringLiteral(LEXORIN_BUILD_DIR "/cmake_install.cmake")});
  // Waits up to two minutes; a run still going then counts as a failure, and output holds what it
  // had printed by then.
  const bool ended = install.waitForFinished(120000);
  *output = QString::fromLocal8Bit(install.readAll());
  return ended && install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
}

WorkRoot::WorkRoot() {
  // The old values are kept so the destructor can put them back.
  oldTmp_ = qgetenv("TMP");
  oldServers_ = qgetenv("LEXORIN_SERVERS");
  qputenv("TMP", dir_.path().toLocal8Bit());
  // The globals are reset before filling, so no value left by an earlier test carries over.
  ResetGlobalsForTest();
  gsSoftCode = "lxr";
  gsAppFolder = "Lexorin";
  gsEdition = "LXR";
  gsTmpPath = dir_.path();
  gsBasicDir = "basic";
  gsEnginePath = gsTmpPath + "/synteq/";
  gsSetupSetFile = gsTmpPath + "/Lexorin/setup.set";
  gsRegistrySetFile = gsEnginePath + "registry.set";
  gsBuildTag = "beta";
  QDir().mkpath(gsTmpPath + "/Lexorin");
  QDir().mkpath(gsEnginePath);
}

WorkRoot::~WorkRoot() {
  // A null saved value means the variable was unset, so it is unset again rather than set empty.
  if (oldTmp_.isNull()) qunsetenv("TMP"); else qputenv("TMP", oldTmp_);
  if (oldServers_.isNull()) qunsetenv("LEXORIN_SERVERS"); else qputenv("LEXORIN_SERVERS", oldServers_);
  ResetGlobalsForTest();
}

void WorkRoot::pointServersAt(const QString& base) {
  const QString file = dir_.path() + "/servers.set";
  WriteFile(file, ("default_server=" + base + "\r\norg_server=" + base + "org/\r\nupdate_host=" +
                   QString(base).remove("http://").remove('/') + "\r\nweb_site=" + base + "web/\r\n")
                      .toUtf8());
  qputenv("LEXORIN_SERVERS", file.toLocal8Bit());
  // All four server globals get base itself, without the org/ or web/ the file adds.
  gsMainServerURL = gsDefaultServerURL = gsClassServerURL = gsWebEngineServer = base;
}

QString WorkRoot::work() const { return gsTmpPath + "/" + gsAppFolder; }

bool WorkRoot::installBuiltCourse(const QString& id) {
  const QString built = QStringLiteral(LEXORIN_COURSE_BUILD_DIR "/") + id;
  // The .ies file marks a built course; without it nothing is copied, and because of && a failed
  // MakeFolder stops the copy too.
  if (!FileExists(built + "/" + id + ".ies")) return false;
  return MakeFolder(work() + "/basic") && CopyFolderTree(built, work());
}

QString WorkRoot::traceToFile() {
  const QString trace = dir_.path() + "/trace.txt";
  qputenv("LEXORIN_TRACE", trace.toLocal8Bit());
  return trace;
}

LocalService::LocalService() {
  svc_ = std::make_unique<service::Service>(dir_.path());
  svc_->start(0);
}

LocalService::~LocalService() { svc_->stop(); }

QStringList QueryRows(const QString& conn, const QString& sql, const QVariantList& params) {
  QStringList out;
  Recordset rs = Recordset::Open(conn, sql, params);
  // An empty result gives an empty list.
  for (; !rs.EOF_(); rs.MoveNext()) {
    QStringList cols;
    for (int i = 0; i < rs.columns().size(); ++i) cols << rs.Field(i);
    out << cols.join('|');
  }
  return out;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // The folder is made first; a file that cannot be opened is left unwritten without any error.
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  // A missing or unreadable file gives an empty array, just as an empty file does.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QStringList EntrySnapshot(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    // lstat records a link itself, not its target; st starts zeroed, so a failed lstat leaves
    // zeros.
    struct stat st {};
    ::lstat(QFile::encodeName(it.filePath()).constData(), &st);
    out << QStringLiteral("%1 %2 %3 %4 %5.%6 %7.%8")
               .arg(it.filePath())
               .arg(st.st_uid)
               .arg(st.st_mode, 0, 8)
               .arg(st.st_size)
               .arg(st.st_mtim.tv_sec)
               .arg(st.st_mtim.tv_nsec)
               .arg(st.st_ctim.tv_sec)
               .arg(st.st_ctim.tv_nsec);
  }
  // Sorting makes two snapshots equal whatever order the iterator visited entries in.
  out.sort();
  return out;
}

}  // namespace testenv
