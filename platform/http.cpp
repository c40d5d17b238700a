/*
 * Sends HTTP requests through libcurl behind IHttp, either on a fresh handle per call (CurlHttp)
 * or on one handle reused across calls (CurlSession). Perform sets every option for one request,
 * collects the body up to a size limit and maps curl errors to a failure kind. An IHttp installed
 * by SetHttp, guarded by a mutex, takes precedence over the real client in Http, SharedHttp and
 * HttpOr.
 */
#include "platform/http.h"

#include "platform/download.h"

#include <curl/curl.h>
#include <mutex>

namespace {
struct Sink {
  QByteArray* body;
  qint64 limit;
};

size_t Collect(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const qint64 bytes = static_cast<qint64>(size * n);
  // Returning fewer bytes than were given makes curl end the transfer with a write error; this
  // catches bodies whose size was not announced in advance. Example: with a limit of 100 and 90
  // bytes held, a 20-byte chunk returns 0.
  if (sink->body->size() + bytes > sink->limit) return 0;  // ends the transfer
  sink->body->append(data, static_cast<qsizetype>(bytes));
  return size * n;
}
std::shared_ptr<IHttp> g_http;  // installed by SetHttp (tests)

// Ends the transfer once its request was cancelled; libcurl asks at least
// once a second, also while it waits to connect.
int CancelCheck(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* flag = static_cast<const std::atomic<bool>*>(user);
  // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which FailureOf reports
  // as Cancelled.
  return flag && flag->load() ? 1 : 0;
}

HttpResponse::Failure FailureOf(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_CONNECT:  // refused, no route, network down
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpResponse::Failure::Unreachable;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpResponse::Failure::TimedOut;
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpResponse::Failure::Cancelled;
    default:
      return HttpResponse::Failure::Other;
  }
}

void GlobalInit() {
  static std::once_flag once;
  // curl_global_init is not thread safe, so call_once runs it a single time for every sender.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One request on curl, whose options are set afresh (a reset handle keeps
// its open connections).
HttpResponse Perform(CURL* curl, const HttpRequest& req) {
  HttpResponse res;
  QByteArray url = req.url.toUtf8();
  curl_slist* headers = nullptr;
  for (const auto& h : req.headers) headers = curl_slist_append(headers, (h.first + ": " + h.second).constData());
  // No "Expect: 100-continue" round trip.
  headers = curl_slist_append(headers, "Expect:");

  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.connectTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(req.totalTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  // The sink lives in this frame, which is enough because curl_easy_perform finishes the whole
  // transfer before Perform returns.
  Sink sink{&res.body, req.maxBodyBytes};
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.maxBodyBytes));
  // Only the web: no file:, ftp: or other protocol, neither asked for nor
  // reached through a redirect; at most five redirects.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  // The proxy rule every request follows (see NoProxyList).
  const QByteArray noProxy = NoProxyList();
  curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.constData());
  // Without a cancel flag the progress callback stays off, so nothing is polled during the
  // transfer.
  if (req.cancel) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CancelCheck);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, req.cancel.get());
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }
  if (req.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, req.body.constData());
    // POSTFIELDS does not copy the body, so req.body must stay unchanged until the synchronous
    // perform below returns.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(req.body.size()));
  } else if (req.method != "GET") {
    // Any verb other than GET or POST is sent as a custom request method.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, req.method.constData());
  }
  CURLcode rc = curl_easy_perform(curl);
  // ok means the exchange completed; an HTTP error status such as 404 still gives ok, with that
  // status.
  if (rc == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    res.ok = true;
    res.status = static_cast<int>(status);
  } else {
    res.error = QString::fromUtf8(curl_easy_strerror(rc));
    res.failure = FailureOf(rc);
    // A partial body from a failed or aborted transfer is dropped, so callers never receive
    // truncated data.
    res.body.clear();
  }
  // Freed only after perform, since curl uses the list during the transfer rather than copying it.
  curl_slist_free_all(headers);
  return res;
}
}  // namespace

HttpResponse CurlHttp::send(const HttpRequest& req) {
  GlobalInit();
  CURL* curl = curl_easy_init();
  if (!curl) {
    HttpResponse res;
    res.error = "curl init failed";
    res.failure = HttpResponse::Failure::Other;
    return res;
  }
  HttpResponse res = Perform(curl, req);
  curl_easy_cleanup(curl);
  return res;
}

CurlSession::CurlSession() {
  GlobalInit();
  curl_ = curl_easy_init();
}

CurlSession::~CurlSession() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

HttpResponse CurlSession::send(const HttpRequest& req) {
  if (!curl_) {
    HttpResponse res;
    res.error = "curl init failed";
    res.failure = HttpResponse::Failure::Other;
    return res;
  }
  // Reset clears every option left by the previous request but keeps the open connections, which
  // is why Perform sets everything afresh.
  curl_easy_reset(static_cast<CURL*>(curl_));
  return Perform(static_cast<CURL*>(curl_), req);
}

namespace {

std::mutex g_httpMutex;

std::shared_ptr<IHttp> Installed() {
  std::lock_guard<std::mutex> lock(g_httpMutex);
  return g_http;
}

const std::shared_ptr<IHttp>& Real() {
  // Built once on first use and never replaced, so Http can hand out a reference to it.
  static const std::shared_ptr<IHttp> real = std::make_shared<CurlHttp>();
  return real;
}

}  // namespace

std::shared_ptr<IHttp> HttpOr(IHttp& session) {
  // An installed client takes precedence over the caller's session; otherwise the aliasing
  // constructor yields a pointer with no owner, so session is never deleted through it.
  if (std::shared_ptr<IHttp> installed = Installed()) return installed;
  // The caller's own session, not owned: the caller outlives its use.
  return std::shared_ptr<IHttp>(std::shared_ptr<IHttp>(), &session);
}

IHttp& Http() {
  const std::shared_ptr<IHttp> installed = Installed();
  return installed ? *installed : *Real();
}

std::shared_ptr<IHttp> SharedHttp() {
  std::shared_ptr<IHttp> installed = Installed();
  return installed ? installed : Real();
}

void SetHttp(std::shared_ptr<IHttp> http) {
  std::lock_guard<std::mutex> lock(g_httpMutex);
  // Passing null uninstalls the client, so every call falls back to the real curl client.
  g_http = std::move(http);
}
