#include "foundation/startuplogic.h"

#include "platform/fileversion.h"

#include <QRegularExpression>
#include <QStringList>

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

UpdateDecision DecideUpdate(const QString& latest, const QString& big, const QString& local) {
  const QString v = latest.trimmed();
  const QString b = big.trimmed();
  UpdateDecision d;
  // Plain text comparison by character code, as the server's versions
  // have always been compared.
  if (IsVersionText(b) && QString::compare(b, local, Qt::CaseSensitive) > 0) {
    d.mode = UpdateMode::Reinstall;
    d.messageId = QStringLiteral("47");
  } else if (IsVersionText(v) && QString::compare(v, local, Qt::CaseSensitive) > 0) {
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
