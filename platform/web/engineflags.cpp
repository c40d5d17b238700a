#include "platform/web/engineflags.h"

#include "platform/pageservers.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// Opens the program's own switches, so a later call finds and replaces
// them; the browser ignores it.
constexpr char kMark[] = "--lexorin-pane-switches";

[[maybe_unused]] const bool kHardened = [] {
  HardenBrowserEngine();
  return true;
}();

}  // namespace

QByteArray HardenedBrowserFlags(const QByteArray& flags, const QStringList& hosts) {
  QByteArray out = flags;
  const qsizetype mark = out.indexOf(kMark);
  if (mark >= 0) out.truncate(mark);
  out = out.trimmed();

  QByteArray rules = "MAP * ~NOTFOUND";
  QStringList seen;
  for (const QString& h : hosts) {
    const QString host = h.trimmed().toLower();
    // A host name has no blank, comma or quote; anything else is no host.
    if (host.isEmpty() || seen.contains(host) || host.contains(QRegularExpression(QStringLiteral("[\\s,\"]"))))
      continue;
    seen << host;
    rules += ", EXCLUDE " + (host.contains(u':') ? "[" + host.toLatin1() + "]" : host.toLatin1());
  }
  if (!out.isEmpty()) out += ' ';
  out += kMark;
  out += " --force-webrtc-ip-handling-policy=disable_non_proxied_udp";
  out += " --disable-blink-features=SharedWorker,WebTransport";
  // Quoted: the browser splits its switches at blanks outside quotes.
  out += " \"--host-resolver-rules=" + rules + "\"";
  return out;
}

void HardenBrowserEngine() {
  QStringList hosts;
  for (const QString& server : PageServers()) {
    const QString host = QUrl(server.trimmed()).host();
    if (!host.isEmpty()) hosts << host;
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", HardenedBrowserFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), hosts));
}
