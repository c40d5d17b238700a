/*
 * Performs the organisation and import logins against the server and reads their replies, checks
 * the login boxes' input, and keeps the organisation login file. Each request goes through Post,
 * which turns any transport failure into kConnectFailed, so the Read functions classify every
 * outcome from the reply text alone. LoginOnServer changes gsMainServerURL and gsUpdateHost before
 * it sends anything, and LoginWithRetry puts both back when the final reply is an error.
 * ImportLogin posts to whatever gsMainServerURL holds at the time it runs.
 */
#include "dialogs/orglogin.h"

#include "foundation/filetable.h"
#include "foundation/globals.h"
#include "foundation/requests.h"
#include "platform/files.h"

#include <QFile>

namespace orglogin {

namespace {
// A reply that did not arrive becomes kConnectFailed, the same text the server-side checks below
// test for.
QString Post(const QString& base, const QString& page, const FormFields& fields) {
  const ServerReply r = PostPage(base, page, fields);
  return r.ok ? r.text : kConnectFailed;
}
}  // namespace

QString GetServerByRegId(const QString& sRegId) {
  return Post(gsOrgServerURL, QStringLiteral("p_server_get.asp"), {{QStringLiteral("regId"), sRegId}});
}

QString OrgServerBaseUrl(const QString& server) {
  const bool secure = gsOrgServerURL.trimmed().startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
  return (secure ? QStringLiteral("https://") : QStringLiteral("http://")) + server + u'/';
}

QString LoginOnServer(const QString& sLogin, const QString& sPassword, const QString& sServer) {
  // Both globals change before the online test, so they already name the new server when the test
  // fails.
  gsMainServerURL = OrgServerBaseUrl(sServer);
  gsUpdateHost = sServer + QStringLiteral("/update");
  if (!IsServerOnline()) return kConnectFailed;
  return Post(gsMainServerURL, QStringLiteral("p_getlogin.asp"),
              {{QStringLiteral("login"), sLogin}, {QStringLiteral("password"), sPassword}});
}

ServerLookup ReadServerReply(const QString& reply) {
  ServerLookup out;
  // Only the exact kConnectFailed text counts as a connection failure (message "2984"); any other
  // "ERR" reply means the registration id was not found ("29851").
  if (reply.startsWith(QLatin1String("ERR"))) {
    out.kind = reply == kConnectFailed ? ServerLookup::Kind::ConnectFailed : ServerLookup::Kind::NotFound;
    out.messageId = reply == kConnectFailed ? QStringLiteral("2984") : QStringLiteral("29851");
    return out;
  }
  if (reply.startsWith(QLatin1String("OK"))) {
    // mid(3) skips the first three characters; "OK #srv1.example# " trims to "#srv1.example#" and
    // loses its hashes, leaving "srv1.example".
    out.server = reply.mid(3).trimmed().remove(u'#');
    // An "OK" that names no server cannot be logged in to.
    if (!out.server.isEmpty()) {
      out.kind = ServerLookup::Kind::Found;
      return out;
    }
  }
  // Any other reply, including a bare "OK", is treated as a connection failure.
  out.kind = ServerLookup::Kind::ConnectFailed;
  out.messageId = QStringLiteral("2984");
  return out;
}

LoginResult ReadLoginReply(const QString& reply) {
  LoginResult out;
  // An "ERR" reply the checks below do not name stays Refused with an empty message.
  if (reply.startsWith(QLatin1String("ERR"))) {
    if (reply == kConnectFailed) out.messageId = QStringLiteral("2984");
    if (reply == QLatin1String("ERR_NOTFOUND")) out.messageId = QStringLiteral("31");
    if (reply == QLatin1String("ERR_WRONG_PASSWORD")) out.messageId = QStringLiteral("32");
    return out;
  }
  // Any reply not starting with "ERR" is a login; "SET" marks a first login. The organisation name
  // is the text between the first and second "#", and empty when there is no "#".
  out.kind = reply.startsWith(QLatin1String("SET")) ? LoginResult::Kind::FirstLogin : LoginResult::Kind::Good;
  out.orgName = reply.section(u'#', 1, 1);
  return out;
}

QString CheckOrgLoginInput(const QString& login, const QString& password, const QString& server) {
  if (login.trimmed().isEmpty()) return QStringLiteral("26");
  const QString p = password.trimmed();
  // Length is counted after trimming, so 21 characters plus spaces at the ends still gives "27".
  if (p.isEmpty() || p.size() > 20) return QStringLiteral("27");
  if (server.trimmed().startsWith(u'*')) return QStringLiteral("29851");
  return QString();
}

QString LoginWithRetry(const QString& login, const QString& password, const QString& server) {
  const QString mainBefore = gsMainServerURL, updateBefore = gsUpdateHost;
  QString r = LoginOnServer(login, password, server);
  // Only a connection failure is retried, with "/serverside" appended, which also makes
  // gsUpdateHost "<server>/serverside/update".
  if (r == kConnectFailed) r = LoginOnServer(login, password, server + QStringLiteral("/serverside"));
  // Any "ERR" reply from the last attempt restores both globals, a wrong password as well as a
  // failed connection.
  if (r.startsWith(QLatin1String("ERR"))) {
    gsMainServerURL = mainBefore;
    gsUpdateHost = updateBefore;
  }
  return r;
}

QString OrgLoginFile() { return gsTmpPath + u'/' + gsAppFolder + QStringLiteral("/lxccert.set"); }

OrgCert ReadOrgCert() {
  OrgCert cert;
  QStringList lines;
  // A missing or unreadable file, or one beyond the size limit for FileId::LoginFile, gives an
  // empty server and login.
  if (!FileExists(OrgLoginFile()) || !ReadTextLines(OrgLoginFile(), &lines, FileLimit(FileId::LoginFile))) return cert;
  QString server = lines.value(0);
  if (server.contains(kLookupDomain, Qt::CaseInsensitive))
    server = QString(gsOrgServerURL)
                 .remove(QStringLiteral("https://"), Qt::CaseInsensitive)
                 .remove(QStringLiteral("http://"), Qt::CaseInsensitive)
                 .remove(u'/');
  cert.server = server.trimmed();
  cert.login = lines.value(1).trimmed();
  return cert;
}

bool WriteOrgCert(const OrgCert& cert) {
  const QString file = OrgLoginFile();
  if (!WriteTextLines(file, {cert.server.trimmed(), cert.login.trimmed()})) return false;
  // The file is written first, so a failure to set its permissions returns false with the new
  // contents already in place.
  return QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

QString OrgCaptionSuffix(const QString& orgName) {
  return orgName.isEmpty() ? QString() : QStringLiteral("（授權予") + orgName + QStringLiteral("）");
}

// For example "ab-12 3" becomes "AB123".
QString NormalisePno(const QString& pno) { return QString(pno).remove(u'-').remove(u' ').toUpper(); }

ImportCheck CheckImportInput(const QString& pno, const QString& login, const QString& password) {
  // Length after trimming must lie in 4..most inclusive.
  const auto outside = [](const QString& s, qsizetype most) {
    const qsizetype n = s.trimmed().size();
    return n < 4 || n > most;
  };
  if (pno.trimmed().isEmpty()) return {QStringLiteral("26"), ImportField::Pno};
  // The login is an e-mail address, which twelve characters seldom hold.
  if (outside(login, kImportLoginMost)) return {QStringLiteral("261"), ImportField::Password};
  if (outside(password, 12)) return {QStringLiteral("27"), ImportField::Password};
  return {};
}

// sPno is changed in place for the caller, losing dashes and spaces without changing letter case.
QString ImportLogin(const QString& sCourseId, QString& sPno, const QString& sUser, const QString& sPassword) {
  if (!IsServerOnline()) return kConnectFailed;
  sPno.remove(u'-').remove(u' ');
  return Post(gsMainServerURL, QStringLiteral("p_all_import_login.asp"),
              {{QStringLiteral("softcode"), gsSoftCode},
               {QStringLiteral("courseId"), sCourseId},
               {QStringLiteral("pno"), sPno},
               {QStringLiteral("user"), sUser},
               {QStringLiteral("password"), sPassword}});
}

ImportReply ReadImportReply(const QString& reply) {
  // Any reply not starting with "ERR" is accepted with no message and no focus.
  if (!reply.startsWith(QLatin1String("ERR"))) return {true, {}, ImportField::None};
  static const struct {
    const char* reply;
    const char* message;
  } kReplies[] = {{"ERR_CONNECT_FAILED", "1"},
                  {"ERR_NOTFOUND", "2978"},
                  {"ERR_WRONG_USERPASS", "3982"},
                  {"ERR_WRONG_COURSE", "3983"},
                  {"ERR_ACCOUNT_MUST_EMAIL", "3991"}};
  // Every "ERR" reply is refused and focuses the login box; only an exact match with a listed code
  // gives a message.
  ImportReply out{false, {}, ImportField::Login};
  for (const auto& r : kReplies)
    if (reply == QLatin1String(r.reply)) out.messageId = QLatin1String(r.message);
  return out;
}

}  // namespace orglogin
