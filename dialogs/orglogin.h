#pragma once
// The organisation login and the import login without windows: their
// requests, the replies as the windows read them, the input checks and
// the organisation login file lxccert.set.
#include <QString>

namespace orglogin {

// ---- organisation lookup and login ----------------------------------------

// p_server_get.asp on gsOrgServerURL with key and regId; no online test.
// Any failure gives "ERR_CONNECT_FAILED".
QString GetServerByRegId(const QString& sRegId);
// The organisation server's base address: "<scheme>://<server>/" with the
// scheme of the lookup address gsOrgServerURL (https when the lookup is
// https, else http), so the password never travels less protected than
// the lookup did.
QString OrgServerBaseUrl(const QString& server);
// Sets gsMainServerURL to OrgServerBaseUrl(server) and gsUpdateHost to
// "<server>/update", tests the server, then posts key, login and password
// to p_getlogin.asp. Any failure gives "ERR_CONNECT_FAILED".
QString LoginOnServer(const QString& sLogin, const QString& sPassword, const QString& sServer);

struct ServerLookup {
  enum class Kind { Found, NotFound, ConnectFailed };
  Kind kind = Kind::ConnectFailed;
  QString server;      // for Found: the text from the 4th character, trimmed, "#" removed
  QString messageId;   // "2984" or "29851" when not found
};
ServerLookup ReadServerReply(const QString& reply);

struct LoginResult {
  enum class Kind { Good, FirstLogin, Refused };
  Kind kind = Kind::Refused;
  QString orgName;     // the second "#" piece of a good reply
  QString messageId;   // "2984", "31", "32" or empty (refused without a word)
};
LoginResult ReadLoginReply(const QString& reply);

// The log-in button's checks in order: empty login "26"; password empty
// or longer than 20 "27"; no server known (text starting with "*")
// "29851". Empty when the login may be sent. Arguments are trimmed here.
QString CheckOrgLoginInput(const QString& login, const QString& password, const QString& server);

// Logs in with the /serverside retry after a connection failure. On
// failure gsMainServerURL and gsUpdateHost are put back as they were
// before the attempt, so a refused login leaves the servers untouched.
QString LoginWithRetry(const QString& login, const QString& password, const QString& server);

// ---- lxccert.set ------------------------------------------------------------

// The lookup server's domain: a stored server line containing it is shown
// as the lookup server's own host instead. Chosen for this build.
inline const QString kLookupDomain = QStringLiteral("lexorin-org.example");

QString OrgLoginFile();
struct OrgCert {
  QString server, login;
};
// Missing lines read as empty; both lines are trimmed; a server line that
// holds kLookupDomain becomes gsOrgServerURL without "http://" and "/".
OrgCert ReadOrgCert();
// Two lines, CR LF, trimmed; the file is the user's own (mode 0600). It
// never holds a password.
bool WriteOrgCert(const OrgCert& cert);

// "（授權予<org>）" for the main window's caption; empty without an org.
QString OrgCaptionSuffix(const QString& orgName);

// ---- import login ------------------------------------------------------------

// Upper case, every "-" and blank removed: the form the server checks.
QString NormalisePno(const QString& pno);

// Which box the window focuses after a message.
enum class ImportField { None, Pno, Login, Password };
struct ImportCheck {
  QString messageId;  // empty: the input may be sent
  ImportField focus = ImportField::None;
};
// The longest import login: an e-mail address.
constexpr int kImportLoginMost = 64;
// "26" (no account number, focus the number), "261" (login length outside
// 4..kImportLoginMost, focus the password as the window always did), "27"
// (password length outside 4..12, focus the password). Arguments are
// trimmed here.
ImportCheck CheckImportInput(const QString& pno, const QString& login, const QString& password);

// The wait notice while the server checks the other account.
inline const QString kImportWaitNotice = QStringLiteral("3006");

// p_all_import_login.asp after the online test: key, softcode, courseId,
// pno (normalised), user, password. Any failure gives "ERR_CONNECT_FAILED".
QString ImportLogin(const QString& sCourseId, QString& sPno, const QString& sUser, const QString& sPassword);

// A reply not beginning with "ERR" is accepted (messageId and focus empty,
// accepted true); each named error has its message; another "ERR" reply
// reopens the window without a message. Failures focus the login box.
struct ImportReply {
  bool accepted = false;
  QString messageId;
  ImportField focus = ImportField::None;
};
ImportReply ReadImportReply(const QString& reply);

}  // namespace orglogin
