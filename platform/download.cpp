#include "platform/download.h"

#include <QElapsedTimer>
#include <QFile>
#include <curl/curl.h>
#include <mutex>

namespace {
struct Sink {
  QFile* file = nullptr;
  qint64 bytes = 0;
  bool failed = false;
};

size_t WriteBody(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const qint64 len = static_cast<qint64>(size * n);
  if (sink->file->write(data, len) != len) {
    sink->failed = true;
    return 0;  // makes libcurl stop with a write error
  }
  sink->bytes += len;
  return size * n;
}

void Report(const DownloadHooks& hooks, CURL* easy, const Sink& sink) {
  if (!hooks.progress) return;
  curl_off_t total = -1;
  curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
  hooks.progress(sink.bytes, total > 0 ? static_cast<qint64>(total) : 0);
}
}  // namespace

QByteArray NoProxyList() {
  QByteArray list = qgetenv("no_proxy");
  if (list.isEmpty()) list = qgetenv("NO_PROXY");
  if (list.trimmed() == "*") return "*";
  if (!list.isEmpty()) list += ',';
  return list + "localhost,127.0.0.1,::1";
}

DownloadOutcome DownloadUrlToFile(const QString& url, const QString& file, const DownloadHooks& hooks,
                                  const DownloadOptions& options) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  DownloadOutcome out;
  if (hooks.started) hooks.started();

  const QString partPath = file + QStringLiteral(".part");
  QFile part(partPath);
  if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    out.kind = DownloadOutcome::Kind::LocalFile;
    out.text = QStringLiteral("cannot write %1").arg(partPath);
    return out;
  }
  Sink sink{&part};

  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  const QByteArray u = url.toUtf8();
  curl_easy_setopt(easy, CURLOPT_URL, u.constData());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // The proxy rule of page requests: a network that needs a proxy for
  // pages needs it for packages and updates too.
  const QByteArray noProxy = NoProxyList();
  curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.constData());
  // Only web addresses: a page can never make the program read local files.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  curl_multi_add_handle(multi, easy);

  CURLcode rc = CURLE_OK;
  bool aborted = false;
  bool stalled = false;
  int running = 1;
  // A stall is measured from the last byte received (or the start): no
  // byte for stallSeconds ends the transfer, however long it ran before.
  QElapsedTimer sinceLastByte;
  sinceLastByte.start();
  qint64 lastBytes = 0;
  while (running) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      rc = CURLE_RECV_ERROR;
      break;
    }
    if (!running) break;
    if (sink.bytes != lastBytes) {
      lastBytes = sink.bytes;
      sinceLastByte.restart();
    } else if (sinceLastByte.elapsed() >= qint64(options.stallSeconds) * 1000) {
      stalled = true;
      rc = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    Report(hooks, easy, sink);
    if (hooks.abortRequested && hooks.abortRequested()) {
      aborted = true;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, options.pollMs, nullptr);
  }
  if (!aborted && !stalled) {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left))
      if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  out.httpStatus = static_cast<int>(status);
  out.bytes = sink.bytes;
  // The last bytes received, also when the transfer then broke off. An
  // abort asked for in that last report still counts: whoever asked was
  // told the download is cancelled.
  if (!aborted && (rc == CURLE_OK || sink.bytes > 0)) {
    Report(hooks, easy, sink);
    aborted = hooks.abortRequested && hooks.abortRequested();
  }
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  part.close();

  if (aborted) {
    out.kind = DownloadOutcome::Kind::Aborted;
    out.text = QStringLiteral("aborted");
  } else if (sink.failed) {
    out.kind = DownloadOutcome::Kind::LocalFile;
    out.text = QStringLiteral("cannot write %1").arg(partPath);
  } else if (rc == CURLE_HTTP_RETURNED_ERROR || (rc == CURLE_OK && status >= 400)) {
    out.kind = DownloadOutcome::Kind::HttpStatus;
    out.text = QStringLiteral("HTTP status %1").arg(status);
  } else if (rc != CURLE_OK) {
    out.kind = DownloadOutcome::Kind::Transport;
    out.curlCode = static_cast<int>(rc);
    out.text = QString::fromUtf8(curl_easy_strerror(rc));
  } else {
    QFile::remove(file);
    if (QFile::rename(partPath, file)) {
      out.kind = DownloadOutcome::Kind::Ok;
      return out;
    }
    out.kind = DownloadOutcome::Kind::LocalFile;
    out.text = QStringLiteral("cannot rename to %1").arg(file);
  }
  QFile::remove(partPath);
  return out;
}
