// The updater's page: "updater.asp?updater=<mode>&act=updater|installer&v=N"
// (also under "update/", as after an organisation login), serving the
// update package "<code>main.giz" or the installer "<code>_setup.giz" from
// the folder named by the setting "updater.dir" (else "update" beside the
// service program).
//
//   _admin/updater?version=V [&big=V]       the version p_getversion.asp announces
//   _admin/updater?mode=small|404|stall|trickle|none [&ms=N] [&bytes=N]
//   _admin/updater?act=updater|installer&file=PATH   serve this file instead
//
// small: the first 60 KB only; stall: half the file, then nothing for ms
// (default 60000) and the connection closes; trickle: bytes (default 64 KB)
// every ms (default 100).
#include "platform/files.h"
#include "service/service.h"

#include <QFileInfo>
#include <chrono>
#include <httplib.h>
#include <memory>
#include <thread>

namespace service {

namespace {

// Resolves the package file: a path stored under "updater.file.<act>" wins outright; otherwise the
// first three characters of the mode, lower-cased, name the file, so "ENG101" with act "updater"
// gives "<dir>/engmain.giz". An empty result means no file and leads to the 404 page.
QString PackagePath(Service& s, const QString& mode, const QString& act) {
  const QString chosen = s.setting("updater.file." + act);
  if (!chosen.isEmpty()) return chosen;
  QString dir = s.setting(QStringLiteral("updater.dir"));
  if (dir.isEmpty()) dir = ProgramFolder() + QStringLiteral("/update");
  // A code shorter than three characters or with any non-letter, such as "ab" or "e1", gives an
  // empty path, as does any act other than updater or installer.
  const QString code = mode.left(3).toLower();
  for (const QChar c : code)
    if (!c.isLetter()) return {};
  if (code.size() != 3) return {};
  if (act == QLatin1String("updater")) return dir + "/" + code + "main.giz";
  if (act == QLatin1String("installer")) return dir + "/" + code + "_setup.giz";
  return {};
}

// Writes the body as one of three deliveries chosen by mode; any mode other than stall or trickle,
// including an empty one, sends the whole body at once. The providers capture the shared body so
// its bytes stay alive while the server pulls from them after this returns.
void Send(httplib::Response& res, std::shared_ptr<std::string> body, const QString& mode, int ms, int bytes) {
  res.status = 200;
  const size_t total = body->size();
  if (mode == QLatin1String("stall")) {
    res.set_content_provider(total, "application/octet-stream",
                             [body, total, ms](size_t offset, size_t, httplib::DataSink& sink) {
                               // Only the first half is ever written: for 1000 bytes the first
                               // call sends offsets 0 to 499, and the next call starts at 500,
                               // sleeps, then returns false, ending the response short of its
                               // declared length.
                               const size_t half = total / 2;
                               if (offset < half) return sink.write(body->data() + offset, half - offset);
                               std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 60000));
                               return false;
                             });
    return;
  }
  if (mode == QLatin1String("trickle")) {
    // A zero or negative chunk setting falls back to 64 KB; each call sleeps first, so 200 KB at
    // the defaults goes out as 64, 64, 64 and 8 KB about 100 ms apart.
    const size_t step = bytes > 0 ? static_cast<size_t>(bytes) : 64 * 1024;
    res.set_content_provider(total, "application/octet-stream",
                             [body, total, ms, step](size_t offset, size_t, httplib::DataSink& sink) {
                               std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 100));
                               return sink.write(body->data() + offset, std::min(step, total - offset));
                             });
    return;
  }
  res.set_content(*body, "application/octet-stream");
}

}  // namespace

void RegisterUpdaterPages(Service& s) {
  const auto page = [&s](const Request& r) {
    const QString mode = s.setting(QStringLiteral("updater.mode"));
    const QString path = PackagePath(s, r.value("updater"), r.value("act"));
    QByteArray bytes;
    // The mode "404", an unresolved code or a file that cannot be read all answer with the same
    // 404 page.
    if (mode == QLatin1String("404") || path.isEmpty() || !ReadAllBytes(path, &bytes, kServedFileLimit)) {
      Reply rep;
      rep.status = 404;
      rep.text = QStringLiteral("<html><body>404 Not Found</body></html>");
      return rep;
    }
    // Truncating to 61440 bytes leaves shorter files unchanged.
    if (mode == QLatin1String("small")) bytes.truncate(60 * 1024);
    auto body = std::make_shared<std::string>(bytes.toStdString());
    // Unset settings read as 0, which Send turns into its defaults.
    const int ms = s.setting(QStringLiteral("updater.ms")).toInt();
    const int chunk = s.setting(QStringLiteral("updater.bytes")).toInt();
    Reply rep;
    rep.respond = [body, mode, ms, chunk](httplib::Response& res) { Send(res, body, mode, ms, chunk); };
    return rep;
  };
  s.addPage("updater.asp", page);
  s.addPage("update/updater.asp", page);

  s.addPage("_admin/updater", [&s](const Request& r) {
    if (r.has("version")) s.setSetting("version.lxr", r.value("version"));
    if (r.has("big")) s.setSetting("version.lxrbig", r.value("big"));
    // Storing "none" empties the mode, so the full file is served again.
    if (r.has("mode")) s.setSetting("updater.mode", r.value("mode") == "none" ? QString() : r.value("mode"));
    if (r.has("ms")) s.setSetting("updater.ms", r.value("ms"));
    if (r.has("bytes")) s.setSetting("updater.bytes", r.value("bytes"));
    if (r.has("dir")) s.setSetting("updater.dir", r.value("dir"));
    if (r.has("act") && r.has("file")) s.setSetting("updater.file." + r.value("act"), r.value("file"));
    return Reply::Text("version=" + s.setting("version.lxr") + " big=" + s.setting("version.lxrbig") +
                       " mode=" + s.setting("updater.mode"));
  });
}

}  // namespace service
