#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <memory>

// Synchronous HTTP, as the program's server exchanges are: the caller
// blocks until the reply or a time-out. The window thread never calls
// send itself: it goes through SendWaiting (requestwait.h), which runs the
// request on a worker while the window keeps painting. Tests install a
// fake or point the real client at the loopback stand-in service.
struct HttpRequest {
  QByteArray method = "POST";
  QString url;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;  // sent in this order
  int connectTimeoutMs = 10000;
  int totalTimeoutMs = 30000;
  // A reply is held in memory: one longer than this ends the request as a
  // failure. Server pages answer in kilobytes; downloads go to files.
  qint64 maxBodyBytes = qint64(16) << 20;
  // Set (from any thread) to end the request early, as Cancelled.
  std::shared_ptr<std::atomic<bool>> cancel;
};

struct HttpResponse {
  // Why a request failed. Unreachable is a failure that comes at once
  // because there is no way to the server at all (connection refused, no
  // route, no such host): waiting longer cannot help.
  enum class Failure { None, Unreachable, TimedOut, Cancelled, Other };

  bool ok = false;  // transport succeeded (any HTTP status)
  int status = 0;
  QByteArray body;
  QString error;  // transport error text when !ok
  Failure failure = Failure::None;  // set when !ok
};

class IHttp {
 public:
  virtual ~IHttp() = default;
  virtual HttpResponse send(const HttpRequest& request) = 0;
};

// The client requests go through: the one installed with SetHttp, else
// libcurl. Http() is for a request sent and answered within the call;
// SharedHttp() keeps the client alive for work that may outlive the caller
// (a worker left running when a wait is cancelled).
IHttp& Http();
std::shared_ptr<IHttp> SharedHttp();
void SetHttp(std::shared_ptr<IHttp> http);  // nullptr restores the libcurl client

// The libcurl client itself, for code that needs it explicitly.
class CurlHttp : public IHttp {
 public:
  HttpResponse send(const HttpRequest& request) override;
};

// A libcurl client that keeps its connection open from one request to the
// next (one easy handle, reused), for a run of requests to one server.
// One thread at a time.
class CurlSession : public IHttp {
 public:
  CurlSession();
  ~CurlSession() override;
  CurlSession(const CurlSession&) = delete;
  CurlSession& operator=(const CurlSession&) = delete;
  HttpResponse send(const HttpRequest& request) override;

 private:
  void* curl_ = nullptr;
};

// The client installed with SetHttp when there is one (tests), shared, so
// a test that installs another meanwhile cannot free it under the caller;
// else session, not owned.
std::shared_ptr<IHttp> HttpOr(IHttp& session);
