#include "foundation/startuplogic.h"

#include "platform/fileversion.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QStringView>
#include <algorithm>

#ifndef LEXORIN_VERSION_STRING
#define LEXORIN_VERSION_STRING "0.0.0"
#endif

QString ParseEdition(const QString& commandLine) {
  const QString e = commandLine.trimmed().toUpper();
  return e.isEmpty() ? QStringLiteral("LXR") : e;
}

// The version stamp of the running program file, so that a program put in
// place by an update reports its own version; the build's numbers when the
// file carries no stamp (test programs).
QString LocalVersionString() {
  static const QString v = [] {
    const QStringList n = OwnVersionStamp().split('.');
    return n.size() == 4 ? QStringList(n.mid(0, 3)).join('.') : QStringLiteral(LEXORIN_VERSION_STRING);
  }();
  return v;
}

QString GetVersionFlag(const QString& sVersion) {
  const qsizetype dot = sVersion.indexOf('.');
  if (dot < 0) return QString();
  const qsizetype next = sVersion.indexOf('.', dot + 1);
  const QString field = next < 0 ? sVersion.mid(dot + 1) : sVersion.mid(dot + 1, next - dot - 1);
  if (field.isEmpty()) return QString();
  return field.right(2).left(1);
}

bool IsVersionText(const QString& reply) {
  static const QRegularExpression re(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
  return re.match(reply).hasMatch();
}

namespace {
// Compares two runs of digits as numbers, whatever their length.
int CompareNumberText(QStringView a, QStringView b) {
  while (a.size() > 1 && a.front() == u'0') a = a.mid(1);
  while (b.size() > 1 && b.front() == u'0') b = b.mid(1);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}
}  // namespace

int CompareVersions(const QString& a, const QString& b) {
  // One total order: every text that is not a numeric dotted version sorts
  // below every numeric one (so a garbled reply or a missing stamp is never
  // "newer"); such texts compare among themselves by character code.
  const bool na = IsVersionText(a), nb = IsVersionText(b);
  if (na != nb) return na ? 1 : -1;
  if (!na) {
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  const QList<QStringView> fa = QStringView(a).split(u'.');
  const QList<QStringView> fb = QStringView(b).split(u'.');
  for (qsizetype i = 0; i < std::max(fa.size(), fb.size()); ++i) {
    const QStringView x = i < fa.size() ? fa.at(i) : QStringView(u"0");
    const QStringView y = i < fb.size() ? fb.at(i) : QStringView(u"0");
    if (const int c = CompareNumberText(x, y); c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

UpdateDecision DecideUpdate(const QString& latest, const QString& big, const QString& local) {
  const QString v = latest.trimmed();
  const QString b = big.trimmed();
  UpdateDecision d;
  if (IsVersionText(b) && CompareVersions(b, local) > 0) {
    d.mode = UpdateMode::Reinstall;
    d.messageId = QStringLiteral("47");
  } else if (IsVersionText(v) && CompareVersions(v, local) > 0) {
    if (GetVersionFlag(v) == QLatin1String("9")) {
      d.mode = UpdateMode::Reinstall;
      d.messageId = QStringLiteral("47");
    } else {
      d.mode = UpdateMode::Update;
      d.messageId = QStringLiteral("4");
    }
  }
  return d;
}

QString UpdaterParameters(UpdateMode mode, const QString& softCode, const QString& updateHost) {
  const QString word = mode == UpdateMode::Reinstall ? QStringLiteral("_reinstaller ") : QStringLiteral("_updater ");
  return softCode + word + updateHost;
}
