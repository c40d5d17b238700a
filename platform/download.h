#pragma once
// One URL into one file over libcurl, synchronous on the calling thread.
// The caller's progress hook runs every few milliseconds while the
// transfer waits for data, so it can pump window events and ask to abort.
// The body goes into "<file>.part", made new (never through a link or
// into a file that was already there), and renamed to <file> in one step
// only when the whole transfer succeeded; a rename that cannot be made
// fails the download, it never turns into a copy. Any failure removes the
// partial file.
#include <QByteArray>
#include <QString>
#include <functional>

struct DownloadHooks {
  // The transfer has begun (before the connection is made).
  std::function<void()> started;
  // Bytes so far and the expected total (0 when the server sent no
  // length). Runs at least every pollMs while the transfer lasts.
  std::function<void(qint64 bytesIn, qint64 total)> progress;
  // Asked after every progress call; true ends the transfer as aborted.
  std::function<bool()> abortRequested;
};

struct DownloadOptions {
  int connectTimeoutMs = 15000;
  // No byte at all for this long ends the transfer as timed out.
  int stallSeconds = 30;
  int pollMs = 15;
  // The largest body taken (0: no limit of its own). A server that
  // announces more is refused before its body comes; one that sends more
  // is cut off at the limit.
  qint64 maxBytes = 0;
  // Free space the download always leaves on the target's disk, so the
  // learner's own files can still be written. A body that would not fit
  // is refused, or cut off once the disk fills up to this.
  qint64 keepFreeBytes = 8ll << 20;
};

struct DownloadOutcome {
  enum class Kind {
    Ok,
    Aborted,     // abortRequested said so
    HttpStatus,  // the server answered with a status >= 400
    Transport,   // libcurl failed: curlCode
    LocalFile,   // the target could not be written or renamed
    TooLarge,    // the body is larger than maxBytes
    DiskFull,    // the body does not fit in the free space
  };
  Kind kind = Kind::Transport;
  int curlCode = 0;    // CURLcode when kind is Transport
  int httpStatus = 0;  // the last status seen (0: none)
  qint64 bytes = 0;    // body bytes received
  QString text;        // what went wrong, for logs
  bool ok() const { return kind == Kind::Ok; }
};

// The proxy rule of every request, downloads and page requests alike
// (platform/http.cpp uses it too): the usual proxy variables (http_proxy,
// https_proxy, all_proxy) apply, and these hosts bypass them: what
// no_proxy (or NO_PROXY) names, and the loopback host in every spelling.
// The value for CURLOPT_NOPROXY.
QByteArray NoProxyList();

DownloadOutcome DownloadUrlToFile(const QString& url, const QString& file, const DownloadHooks& hooks,
                                  const DownloadOptions& options = {});
