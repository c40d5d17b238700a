#pragma once
// The stand-in service: answers the program's server pages on loopback.
// Pages decode form bodies whatever the Content-Type says (Big5 values,
// percent-encoded or raw) and answer in Big5. Every request is logged with
// its page and fields in order, and any page can be told to fail.
#include "platform/db.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
struct Response;
}

namespace service {

// The largest file the stand-in serves (read whole into memory).
constexpr qint64 kServedFileLimit = qint64(2000) << 20;

struct Request {
  QString page;                          // "p_getconn.asp", path without leading "/"
  QString method;                        // "POST" or "GET"
  QList<QPair<QString, QString>> fields;  // body fields, then query fields, in order
  QByteArray rawBody;
  QString value(const QString& name) const;  // first field of that name
  bool has(const QString& name) const;
};

struct Reply {
  int status = 200;
  QString text;              // sent as Big5
  QByteArray raw;            // sent as is when not empty
  QByteArray contentType = "text/html; charset=big5";
  // When set, writes the whole answer itself (status, headers, a streamed
  // body) and the fields above are not used.
  std::function<void(httplib::Response&)> respond;
  static Reply Text(const QString& t) { return Reply{200, t, {}, "text/html; charset=big5", {}}; }
};

enum class FaultMode { None, NoAnswer, Slow, Drop, Error, Malformed, Busy };
struct Fault {
  FaultMode mode = FaultMode::None;
  int delayMs = 0;  // Slow: delay before answering; NoAnswer: how long to hold
};
FaultMode ParseFaultMode(const QString& word);

class Service {
 public:
  // dataDir holds service.db (created with the demo data when missing).
  explicit Service(const QString& dataDir);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Starts listening on 127.0.0.1:port in a background thread (port 0: an
  // ephemeral port). Returns the bound port, or -1.
  int start(int port = 0);
  void stop();
  int port() const { return port_; }
  QString baseUrl() const;  // "http://127.0.0.1:<port>/"

  using Handler = std::function<Reply(const Request&)>;
  // page is a path, or a folder followed by "/*" for every page in it
  // that has no handler of its own.
  void addPage(const QString& page, Handler handler);
  // A folder of the site whose pages are the root's pages (an
  // organisation server's base): "<prefix><page>" answers as "<page>"
  // unless a page of that full name exists.
  void addMount(const QString& prefix);

  // Faults by page ("*" for every page).
  void setFault(const QString& page, Fault fault);
  void clearFaults();

  QList<Request> log() const;
  void clearLog();

  // The service database; callers lock dbMutex() around use.
  Database& db() { return *db_; }
  std::recursive_mutex& dbMutex() { return dbMutex_; }
  QString dataDir() const { return dataDir_; }

  // A key=value setting kept in the database (versions, news address...).
  QString setting(const QString& key) const;
  void setSetting(const QString& key, const QString& value);

  // Decodes an x-www-form-urlencoded body or query whose values are Big5.
  static QList<QPair<QString, QString>> ParseForm(const QByteArray& body);

 private:
  Fault faultFor(const QString& page) const;

  QString dataDir_;
  std::unique_ptr<Database> db_;
  mutable std::recursive_mutex dbMutex_;
  std::unique_ptr<httplib::Server> server_;
  std::unique_ptr<std::thread> thread_;
  int port_ = -1;
  QMap<QString, Handler> pages_;
  QStringList mounts_;
  QMap<QString, Fault> faults_;
  QList<Request> log_;
  mutable std::mutex mutex_;
};

// Page groups: each adds its pages, creates its tables (IF NOT EXISTS)
// and seeds its demo data.
void RegisterBasicPages(Service& service);   // connection, version, news
void RegisterCoursePages(Service& service);  // course, progress, memo, work
void RegisterSyncPages(Service& service);    // records synchronisation
void RegisterEnginePages(Service& service);  // web engine and attempt upload
void RegisterDownloadPages(Service& service);  // course catalogue and packages
void RegisterUpdaterPages(Service& service);   // updater packages and the offered version
void RegisterAccountPages(Service& service); // organisation logins, import login

// Learner progress kept by the course pages, per account, course and unit:
// table progress(pno, courseid, unitid, state). Pages that record attempts
// set a unit's state here; the progress list reads it back.
void SetUnitProgress(Service& service, const QString& pno, const QString& courseId, const QString& unitId,
                     const QString& state);
// Accounts (table accounts, seeded with the demo account): adds or
// replaces one, and tells whether a number and password belong together.
void SetAccount(Service& service, const QString& pno, const QString& password);
bool PasswordMatches(Service& service, const QString& pno, const QString& password);

// Field names whose values are passwords; the log page masks them.
bool IsPasswordField(const QString& name);

// "U1:3,U2:2" for the account's course, units in order; empty when none.
QString ProgressList(Service& service, const QString& pno, const QString& courseId);
// Page groups that keep learner records register how to clear them; the
// reset page calls each with tp ("error", "sentence" or "progress").
using RecordsReset = std::function<void(const QString& tp, const QString& pno, const QString& courseId)>;
void OnRecordsReset(Service& service, RecordsReset reset);

}  // namespace service
