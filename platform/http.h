#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Synchronous HTTP, as the program's server exchanges are: the caller
// blocks until the reply or a time-out. Tests install a fake or point the
// real client at the loopback stand-in service.
struct HttpRequest {
  QByteArray method = "POST";
  QString url;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;  // sent in this order
  int connectTimeoutMs = 10000;
  int totalTimeoutMs = 30000;
};

struct HttpResponse {
  bool ok = false;  // transport succeeded (any HTTP status)
  int status = 0;
  QByteArray body;
  QString error;  // transport error text when !ok
};

class IHttp {
 public:
  virtual ~IHttp() = default;
  virtual HttpResponse send(const HttpRequest& request) = 0;
};

IHttp& Http();
void SetHttp(IHttp* http);  // nullptr restores the libcurl client; not owned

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

// The client installed with SetHttp when there is one (tests), else
// session.
IHttp& HttpOr(IHttp& session);
