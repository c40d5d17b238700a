// The course catalogue page and the course packages under "lxr_download/",
// with switches that make a package download fail in the ways a real
// network does: a missing file, a stall, no length, a short body, a
// trickle of bytes.
//
//   _admin/download?mode=404|stall|nolength|short|trickle|none
//                   [&ms=N] [&bytes=N] [&course=CODE]
//
// stall: half the body, then nothing for ms (default 60000) and the
// connection closes; trickle: bytes (default a hundredth of the package)
// every ms (default 100); course limits the switch to one package.
#include "platform/files.h"
#include "service/service.h"

#include <QDir>
#include <QMap>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <httplib.h>
#include <memory>
#include <thread>

namespace service {

namespace {

// One fault setting per service: the admin page stores it and each package request copies it. An
// empty mode, or any mode SendPackage does not name, sends the whole package unchanged.
struct DownloadFault {
  QString mode;  // empty: none
  int ms = 0;
  int bytes = 0;
  QString course;
};

// Guards the fault map, since the admin page writes it while package requests may be reading it at
// the same time.
std::mutex& FaultMutex() {
  static std::mutex m;
  return m;
}
QMap<Service*, DownloadFault>& Faults() {
  static QMap<Service*, DownloadFault> faults;
  return faults;
}

// When a course is set, it must match the code regardless of case. Otherwise an empty fault comes
// back, so with course=EN101 a request for en202 downloads normally.
DownloadFault FaultFor(Service* s, const QString& code) {
  std::lock_guard<std::mutex> lock(FaultMutex());
  const DownloadFault f = Faults().value(s);
  if (!f.course.isEmpty() && f.course.compare(code, Qt::CaseInsensitive) != 0) return {};
  return f;
}

// Only letters, digits, '_' and '-' pass, so a code can hold no dot or slash before it is matched
// against file names or put into a link.
bool IsCourseCode(const QString& code) {
  if (code.isEmpty()) return false;
  return std::all_of(code.begin(), code.end(), [](QChar c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// Where the packages lie: the setting "download.dir", else the "courses"
// folder beside the program.
QString PackageFolder(Service& s) {
  const QString dir = s.setting(QStringLiteral("download.dir"));
  return dir.isEmpty() ? ProgramFolder() + QStringLiteral("/courses") : dir;
}

// The package file of a course, matched without regard to case.
QString PackageFile(Service& s, const QString& code) {
  const QDir dir(PackageFolder(s));
  // Returns the first listed .giz file whose name equals the code plus ".giz", ignoring case. A
  // missing folder or no match gives an empty path, which the package page turns into a 404.
  for (const QString& name : dir.entryList({QStringLiteral("*.giz")}, QDir::Files))
    if (name.compare(code + QStringLiteral(".giz"), Qt::CaseInsensitive) == 0) return dir.filePath(name);
  return {};
}

QString HtmlEscape(const QString& t) { return t.toHtmlEscaped(); }

QString CataloguePage(Service& s, const Request& r) {
  QStringList installed;
  // The codes the program says it has, given as "c", split on commas, trimmed and upper-cased. For
  // example "en101, EN202" becomes EN101 and EN202, and each row id is upper-cased before the
  // lookup.
  for (const QString& c : r.value(QStringLiteral("c")).split(QLatin1Char(','), Qt::SkipEmptyParts))
    installed << c.trimmed().toUpper();
  QString rows;
  {
    // The lock stays held while the recordset is walked, not just while the query runs.
    std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
    Recordset rs = Recordset::Query(s.db(), QStringLiteral("SELECT courseid, name, version FROM courses ORDER BY courseid"));
    for (; !rs.EOF_(); rs.MoveNext()) {
      const QString id = rs.Field(QStringLiteral("courseid"));
      // Rows whose id fails the code check are left out, which is why the id can go into the cmd:
      // link without escaping.
      if (!IsCourseCode(id)) continue;
      const bool have = installed.contains(id.toUpper());
      const QString link = have ? QStringLiteral("<a class=\"re\" href=\"cmd:re:%1\">重新安裝</a>").arg(id)
                                : QStringLiteral("<a class=\"go\" href=\"cmd:%1\">下載並安裝</a>").arg(id);
      // The multi-argument arg fills all five places in one pass, so a '%' inside a course name is
      // not taken for a placeholder.
      rows += QStringLiteral("<tr><td class=\"code\">%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                  .arg(HtmlEscape(id), HtmlEscape(rs.Field(QStringLiteral("name"))),
                       HtmlEscape(rs.Field(QStringLiteral("version"))),
                       have ? QStringLiteral("已安裝") : QStringLiteral("未安裝"), link);
    }
  }
  // This too is a single pass, so "%2" inside the rows is not replaced by the account.
  return QStringLiteral(
             "<html><head><meta charset=\"big5\"><title>課程下載</title><style>"
             "body{font-family:sans-serif;font-size:13px;margin:10px;color:#223;}"
             "h3{margin:4px 0 10px 0;color:#245;}"
             "table{border-collapse:collapse;width:100%;}"
             "th{background:#dfe8f3;text-align:left;padding:5px;}"
             "td{border-bottom:1px solid #d4dbe4;padding:6px 5px;}"
             "td.code{font-family:monospace;}"
             "a{color:#fff;text-decoration:none;padding:3px 9px;border-radius:3px;}"
             "a.go{background:#2f74c0;}a.re{background:#8a8f99;}"
             "p.note{color:#667;margin-top:12px;}"
             "</style></head><body><h3>課程目錄</h3>"
             "<table><tr><th>代碼</th><th>課程名稱</th><th>版本</th><th>狀態</th><th></th></tr>%1</table>"
             "<p class=\"note\">帳號：%2。已安裝的課程可重新安裝，您的學習記錄會保留。</p>"
             "</body></html>")
      .arg(rows, HtmlEscape(r.value(QStringLiteral("regId"))));
}

using Bytes = std::shared_ptr<const std::string>;

void SendPackage(httplib::Response& res, const Bytes& body, const DownloadFault& f) {
  const char* type = "application/octet-stream";
  const size_t size = body->size();
  const size_t half = size / 2;
  // The package is not sent at all; the client gets an HTML 404 instead.
  if (f.mode == QLatin1String("404")) {
    res.status = 404;
    res.set_content("<html><body>404 Not Found</body></html>", "text/html");
  } else if (f.mode == QLatin1String("nolength")) {
    // A chunked reply carries no Content-Length. It is sent 16384 bytes at a time until the offset
    // reaches the end, then done() ends the stream.
    res.set_chunked_content_provider(type, [body](size_t offset, httplib::DataSink& sink) {
      if (offset >= body->size()) {
        sink.done();
        return true;
      }
      const size_t n = std::min<size_t>(16384, body->size() - offset);
      return sink.write(body->data() + offset, n);
    });
  } else if (f.mode == QLatin1String("short")) {
    // Content-Length announces the full size, but only the first half is written. The next call
    // returns false and drops the connection, so a 1000-byte package stops after 500 bytes.
    res.set_content_provider(size, type, [body, half](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset >= half) return false;  // closes the connection early
      return sink.write(body->data() + offset, half - offset);
    });
  } else if (f.mode == QLatin1String("stall")) {
    const int ms = f.ms > 0 ? f.ms : 60000;
    // The first call writes the first half. The next call waits ms in 50 ms steps, ending early
    // once the client is gone, and then returns false so the connection closes without the rest.
    res.set_content_provider(size, type, [body, half, ms](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset < half) return sink.write(body->data() + offset, half - offset);
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (std::chrono::steady_clock::now() < end && sink.is_writable())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return false;
    });
  } else if (f.mode == QLatin1String("trickle")) {
    const int ms = f.ms > 0 ? f.ms : 100;
    // With no bytes given, the chunk is a hundredth of the package and at least 1. A 250-byte
    // package gets 2-byte chunks; a 50-byte one gets 1-byte chunks.
    const size_t chunk = f.bytes > 0 ? static_cast<size_t>(f.bytes) : std::max<size_t>(1, size / 100);
    res.set_content_provider(size, type, [body, ms, chunk](size_t offset, size_t length, httplib::DataSink& sink) {
      // The pause comes before every write, so even the first bytes arrive only after ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return sink.write(body->data() + offset, std::min(chunk, length));
    });
  } else {
    res.set_content(body->data(), size, type);
  }
}

}  // namespace

void RegisterDownloadPages(Service& s) {
  {
    std::lock_guard<std::mutex> lock(FaultMutex());
    // Clears any fault left from an earlier registration of this service, so it starts with normal
    // downloads.
    Faults().remove(&s);
  }

  // The catalogue: every course the service holds, with an install link,
  // or a reinstall link for the codes the program says it has (c).
  s.addPage(QStringLiteral("lxr_download/default.asp"),
            [&s](const Request& r) { return Reply::Text(CataloguePage(s, r)); });

  // The packages: lxr_download/<code>.giz.
  s.addPage(QStringLiteral("lxr_download/*"), [&s](const Request& r) {
    const QString name = r.page.mid(r.page.lastIndexOf('/') + 1);
    // "lxr_download/EN101.GIZ" gives "EN101". A name without ".giz" gives an empty code, which
    // fails the code check and ends in a 404.
    const QString code = name.endsWith(QLatin1String(".giz"), Qt::CaseInsensitive) ? name.chopped(4) : QString();
    const QString file = IsCourseCode(code) ? PackageFile(s, code) : QString();
    QByteArray bytes;
    Reply rep;
    // A missing file and a failed read both give the same 404.
    if (file.isEmpty() || !ReadAllBytes(file, &bytes, kServedFileLimit)) {
      rep.status = 404;
      rep.text = QStringLiteral("<html><body>404 Not Found</body></html>");
      return rep;
    }
    // The shared pointer lets the provider callbacks, copied into the response, keep one buffer
    // alive across their repeated calls.
    const Bytes body = std::make_shared<const std::string>(bytes.toStdString());
    // The fault is read once here and captured by value, so changing it on the admin page does not
    // affect a download already answered.
    const DownloadFault fault = FaultFor(&s, code);
    rep.respond = [body, fault](httplib::Response& res) { SendPackage(res, body, fault); };
    return rep;
  });

  s.addPage(QStringLiteral("_admin/download"), [&s](const Request& r) {
    DownloadFault f;
    // Modes are trimmed and lower-cased; "none" becomes empty, which is normal sending.
    f.mode = r.value(QStringLiteral("mode")).trimmed().toLower();
    if (f.mode == QLatin1String("none")) f.mode.clear();
    // Text that is not a number gives 0, and SendPackage then uses its defaults.
    f.ms = r.value(QStringLiteral("ms")).toInt();
    f.bytes = r.value(QStringLiteral("bytes")).toInt();
    f.course = r.value(QStringLiteral("course"));
    std::lock_guard<std::mutex> lock(FaultMutex());
    // The whole previous setting is replaced, so any parameter left out is reset.
    Faults()[&s] = f;
    return Reply::Text(QStringLiteral("OK"));
  });
}

}  // namespace service
