#pragma once
// Test helpers: a fresh work root with the program's globals pointing at
// it, and an in-process stand-in service on an ephemeral port.
#include "service/service.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace testenv {

QString BinDir();      // build/bin
QString ToolsDir();    // build/tools
QString SourceDir();   // the source tree

// Makes a program folder as the build's install step does (the test build
// trusts the development key, which an install refuses unless told).
// False, with what the install said, when it failed.
bool InstallProgramFolder(const QString& folder, QString* output);

// A temporary work root: sets TMP, resets the globals and fills the
// folder globals as InitGlobals would (without extracting anything).
class WorkRoot {
 public:
  WorkRoot();
  ~WorkRoot();
  QString path() const { return dir_.path(); }
  // Writes a servers.set pointing every server at base and sets
  // LEXORIN_SERVERS to it.
  void pointServersAt(const QString& base);
  // The work folder (gsTmpPath/Lexorin).
  QString work() const;
  // Installs the course built by the course tool (build/data/courses/<id>)
  // into the work folder, with an empty page set folder beside it.
  // False when the course has not been built.
  bool installBuiltCourse(const QString& id);
  // Sends the program's trace lines to a file in the root; returns it.
  QString traceToFile();

 private:
  QTemporaryDir dir_;
  QByteArray oldTmp_;
  QByteArray oldServers_;
};

// The stand-in service, started in this process on an ephemeral port.
class LocalService {
 public:
  LocalService();
  ~LocalService();
  service::Service& operator*() { return *svc_; }
  service::Service* operator->() { return svc_.get(); }
  QString baseUrl() const { return svc_->baseUrl(); }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<service::Service> svc_;
};

// Rows of a query on the database named by conn (a connection string or a
// path), each row's columns joined by "|".
QStringList QueryRows(const QString& conn, const QString& sql, const QVariantList& params = {});

// Writes text to a file, creating folders.
void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

// Every entry below root (links not followed) with its owner, mode, size
// and change times: equal snapshots mean nothing there was touched.
QStringList EntrySnapshot(const QString& root);

}  // namespace testenv
