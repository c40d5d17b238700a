#include "platform/download.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <curl/curl.h>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString& p) { return QFile::encodeName(p); }

// The partial file, made new and owned by us alone. One left by an earlier
// run (ours) or a link at its name goes first; anything else there (a file
// of another user's) fails the download rather than being written into.
int CreatePart(const QByteArray& path) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const int fd = ::open(path.constData(), kFlags, 0600);
  if (fd >= 0 || errno != EEXIST) return fd;
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) return -1;
  const bool ours = S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_uid == ::geteuid());
  if (!ours || ::unlink(path.constData()) != 0) return -1;
  return ::open(path.constData(), kFlags, 0600);
}

// Bytes the user may still write on the disk of fd; -1 when unknown.
qint64 FreeBytes(int fd) {
  struct statvfs vfs {};
  if (::fstatvfs(fd, &vfs) != 0) return -1;
  return static_cast<qint64>(vfs.f_bavail) * static_cast<qint64>(vfs.f_frsize);
}

struct Sink {
  int fd = -1;
  CURL* easy = nullptr;
  const DownloadOptions* options = nullptr;
  qint64 bytes = 0;
  qint64 nextFreeCheckAt = -1;  // bytes after which the free space is looked at again (-1: at once)
  bool lengthChecked = false;   // the length the server announced was held against the limits
  DownloadOutcome::Kind failure = DownloadOutcome::Kind::Ok;
};

// True when len more bytes may be written: within the size limit (and
// with what the server announced), and leaving the disk its reserve.
bool Fits(Sink* sink, qint64 len) {
  const DownloadOptions& o = *sink->options;
  const qint64 after = sink->bytes + len;
  qint64 announced = -1;
  if (!sink->lengthChecked && sink->easy) {
    sink->lengthChecked = true;
    sink->nextFreeCheckAt = -1;
    curl_off_t total = -1;
    curl_easy_getinfo(sink->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    announced = total > 0 ? static_cast<qint64>(total) : -1;
  }
  if (o.maxBytes > 0 && (after > o.maxBytes || announced > o.maxBytes)) {
    sink->failure = DownloadOutcome::Kind::TooLarge;
    return false;
  }
  if (sink->nextFreeCheckAt >= 0 && after <= sink->nextFreeCheckAt) return true;
  const qint64 free = FreeBytes(sink->fd);
  const qint64 needed = std::max(len, announced - sink->bytes);
  if (free >= 0 && free - needed < o.keepFreeBytes) {
    sink->failure = DownloadOutcome::Kind::DiskFull;
    return false;
  }
  // Looked at again after a MiB at most, and before this download alone
  // could have eaten into the reserve.
  constexpr qint64 kCheckEvery = 1 << 20;
  const qint64 slack = free < 0 ? kCheckEvery : free - o.keepFreeBytes;
  sink->nextFreeCheckAt = sink->bytes + std::min(kCheckEvery, slack);
  return true;
}

size_t WriteBody(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const qint64 len = static_cast<qint64>(size * n);
  if (!Fits(sink, len)) return 0;  // makes libcurl stop with a write error
  for (qint64 done = 0; done < len;) {
    const ssize_t w = ::write(sink->fd, data + done, static_cast<size_t>(len - done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      sink->failure = (errno == ENOSPC || errno == EDQUOT) ? DownloadOutcome::Kind::DiskFull
                                                           : DownloadOutcome::Kind::LocalFile;
      return 0;
    }
    done += w;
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
  const QByteArray part = Native(partPath);
  Sink sink;
  sink.options = &options;
  sink.fd = CreatePart(part);
  if (sink.fd < 0) {
    out.kind = DownloadOutcome::Kind::LocalFile;
    out.text = QStringLiteral("cannot make %1").arg(partPath);
    return out;
  }
  // A disk already at its reserve gets nothing, before any connection.
  if (!Fits(&sink, 0)) {
    ::close(sink.fd);
    ::unlink(part.constData());
    out.kind = sink.failure;
    out.text = QStringLiteral("no room for %1").arg(partPath);
    return out;
  }

  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  sink.easy = easy;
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
  const bool closed = ::close(sink.fd) == 0;

  if (aborted) {
    out.kind = DownloadOutcome::Kind::Aborted;
    out.text = QStringLiteral("aborted");
  } else if (sink.failure == DownloadOutcome::Kind::TooLarge) {
    out.kind = sink.failure;
    out.text = QStringLiteral("larger than %1 bytes").arg(options.maxBytes);
  } else if (sink.failure == DownloadOutcome::Kind::DiskFull) {
    out.kind = sink.failure;
    out.text = QStringLiteral("no room for %1").arg(partPath);
  } else if (sink.failure != DownloadOutcome::Kind::Ok) {
    out.kind = DownloadOutcome::Kind::LocalFile;
    out.text = QStringLiteral("cannot write %1").arg(partPath);
  } else if (rc == CURLE_HTTP_RETURNED_ERROR || (rc == CURLE_OK && status >= 400)) {
    out.kind = DownloadOutcome::Kind::HttpStatus;
    out.text = QStringLiteral("HTTP status %1").arg(status);
  } else if (rc != CURLE_OK) {
    out.kind = DownloadOutcome::Kind::Transport;
    out.curlCode = static_cast<int>(rc);
    out.text = QString::fromUtf8(curl_easy_strerror(rc));
  } else if (!closed) {
    out.kind = DownloadOutcome::Kind::LocalFile;
    out.text = QStringLiteral("cannot write %1").arg(partPath);
  } else if (std::rename(part.constData(), Native(file).constData()) == 0) {
    // One step: whatever stood at the name (a link too) is replaced, never
    // written through.
    out.kind = DownloadOutcome::Kind::Ok;
    return out;
  } else {
    out.kind = DownloadOutcome::Kind::LocalFile;
    out.text = QStringLiteral("cannot rename to %1").arg(file);
  }
  ::unlink(part.constData());
  return out;
}
