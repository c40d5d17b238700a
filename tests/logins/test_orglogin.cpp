/*
 * Tests the orglogin functions that read server replies and check typed input, plus the file that
 * stores the organisation server and login. Table-driven tests pass each reply or input in and
 * compare the resulting kind, text, message id and focus field; an empty message id means no
 * message is shown. The server and file tests set gsOrgServerURL, and LoginOnServer writes
 * gsMainServerURL. The scheme test saves gsOrgServerURL and restores it when it finishes.
 */
#include "dialogs/orglogin.h"
#include "foundation/globals.h"
#include "foundation/requests.h"
#include "platform/files.h"
#include "tests/support/testenv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace orglogin;

namespace {

TEST(OrgLoginReplies, ServerLookup) {
  struct Case {
    const char* reply;
    ServerLookup::Kind kind;
    const char* server;
    const char* message;
  };
  // Separators and '#' are stripped from the server ("OK #s#rv " gives "srv"). A reply with no
  // server after OK_, or one not in the expected form, counts as a failed connection (2984). An
  // ERR_ reply such as ERR_X means no server was found (29851).
  const Case cases[] = {
      {"OK_srv", ServerLookup::Kind::Found, "srv", ""},
      {"OK #s#rv ", ServerLookup::Kind::Found, "srv", ""},
      {"OK_127.0.0.1:8080/school", ServerLookup::Kind::Found, "127.0.0.1:8080/school", ""},
      {"ERR_X", ServerLookup::Kind::NotFound, "", "29851"},
      {"ERR_CONNECT_FAILED", ServerLookup::Kind::ConnectFailed, "", "2984"},
      {"<html>junk</html>", ServerLookup::Kind::ConnectFailed, "", "2984"},
      {"OK_", ServerLookup::Kind::ConnectFailed, "", "2984"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const ServerLookup r = ReadServerReply(c.reply);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.server, QString(c.server));
    EXPECT_EQ(r.messageId, QString(c.message));
  }
}

TEST(OrgLoginReplies, Login) {
  struct Case {
    const char* reply;
    LoginResult::Kind kind;
    const char* org;
    const char* message;
  };
  // OK_ and SET_ carry "#org#login#", and the organisation is the first field; SET_ marks a first
  // login. ERR_LOCKED is refused without a message id.
  const Case cases[] = {
      {"OK_#示範中學#stu01#", LoginResult::Kind::Good, "示範中學", ""},
      {"SET_#示範中學#stu02#", LoginResult::Kind::FirstLogin, "示範中學", ""},
      {"ERR_NOTFOUND", LoginResult::Kind::Refused, "", "31"},
      {"ERR_WRONG_PASSWORD", LoginResult::Kind::Refused, "", "32"},
      {"ERR_LOCKED", LoginResult::Kind::Refused, "", ""},
      {"ERR_CONNECT_FAILED", LoginResult::Kind::Refused, "", "2984"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const LoginResult r = ReadLoginReply(QString::fromUtf8(c.reply));
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.orgName, QString::fromUtf8(c.org));
    EXPECT_EQ(r.messageId, QString(c.message));
  }
}

TEST(OrgLoginReplies, ImportLoginAndItsFocus) {
  struct Case {
    const char* reply;
    bool accepted;
    const char* message;
  };
  // Any reply without a known ERR_ prefix is accepted, even free text. An unknown ERR_ code is
  // refused without a message id. Every refusal puts focus on the login field.
  const Case cases[] = {
      {"OK", true, ""},
      {"whatever the server says", true, ""},
      {"ERR_CONNECT_FAILED", false, "1"},
      {"ERR_NOTFOUND", false, "2978"},
      {"ERR_WRONG_USERPASS", false, "3982"},
      {"ERR_WRONG_COURSE", false, "3983"},
      {"ERR_ACCOUNT_MUST_EMAIL", false, "3991"},
      {"ERR_SOMETHING_ELSE", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const ImportReply r = ReadImportReply(c.reply);
    EXPECT_EQ(r.accepted, c.accepted);
    EXPECT_EQ(r.messageId, QString(c.message));
    EXPECT_EQ(r.focus, c.accepted ? ImportField::None : ImportField::Login);
  }
}

TEST(LoginInputs, OrganisationLengthsAndServer) {
  // Passwords are trimmed before the 20-character limit is checked: 20 p's with spaces around them
  // pass, while 21 p's fail with 27. A server label starting with '*', even after leading spaces,
  // gives 29851.
  const QString p20(20, 'p'), p21(21, 'p');
  struct Case {
    QString login, password, server;
    const char* message;
  };
  const Case cases[] = {
      {"", "pw", "srv", "26"},
      {"   ", "pw", "srv", "26"},
      {"stu", "", "srv", "27"},
      {"stu", "  ", "srv", "27"},
      {"stu", "p", "srv", ""},
      {"stu", p20, "srv", ""},
      {"stu", " " + p20 + " ", "srv", ""},
      {"stu", p21, "srv", "27"},
      {"stu", "pw", "* 尚未取得 *", "29851"},
      {"stu", "pw", " * 無法正確取得 *", "29851"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password.toStdString());
    EXPECT_EQ(CheckOrgLoginInput(c.login, c.password, c.server), QString(c.message));
  }
}

TEST(LoginInputs, ImportLengthsFocusAndNumberForm) {
  // 52 'a' characters plus the 12 of "@example.org" make 64 characters, the longest login allowed;
  // the 65-character version fails.
  const std::string at64 = std::string(52, 'a') + "@example.org";  // 64
  const std::string at65 = "b" + at64;
  const char* const kLogin64 = at64.c_str();
  const char* const kLogin65 = at65.c_str();
  ASSERT_EQ(at64.size(), 64u);
  struct Case {
    const char *pno, *login, *password, *message;
    ImportField focus;
  };
  // An empty account number gives 26 with focus on that field. A login under 4 or over 64
  // characters gives 261. A password outside 4 to 12 characters gives 27. Both of these put focus
  // on the password field. Fields are trimmed first.
  const Case cases[] = {
      {"", "abcd", "abcd", "26", ImportField::Pno},
      {"A1", "abc", "abcd", "261", ImportField::Password},
      {"A1", "abcd", "abcd", "", ImportField::None},
      {"A1", "abcdefghijkl", "abcdefghijkl", "", ImportField::None},
      // The login is an e-mail address: up to 64 characters.
      {"A1", "d02@demo.tw", "demo02", "", ImportField::None},
      {"A1", "first.last@school.example.edu.tw", "abcd", "", ImportField::None},
      {"A1", kLogin64, "abcd", "", ImportField::None},
      {"A1", kLogin65, "abcd", "261", ImportField::Password},
      {"A1", "abcd", "abc", "27", ImportField::Password},
      {"A1", "abcd", "abcdefghijklm", "27", ImportField::Password},
      {"A1", "  abcd  ", " abcd ", "", ImportField::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.login) + "/" + c.password);
    const ImportCheck r = CheckImportInput(c.pno, c.login, c.password);
    EXPECT_EQ(r.messageId, QString(c.message));
    EXPECT_EQ(r.focus, c.focus);
  }
  // Non-alphanumeric characters are dropped and letters are upper-cased.
  EXPECT_EQ(NormalisePno("ab-12 3"), "AB123");
}

// The organisation server keeps the lookup's scheme, for the login itself
// and for every request after it.
TEST(OrgLoginServer, KeepsTheSchemeOfTheLookup) {
  const QString saved = gsOrgServerURL;
  struct Case {
    const char* lookup;
    const char* base;
  };
  for (const Case& c : {Case{"https://lookup.example/org/", "https://127.0.0.1:1/school/"},
                        Case{"HTTPS://lookup.example/org/", "https://127.0.0.1:1/school/"},
                        Case{"http://lookup.example/org/", "http://127.0.0.1:1/school/"}}) {
    SCOPED_TRACE(c.lookup);
    gsOrgServerURL = c.lookup;
    // The scheme is taken from the lookup address without regard to case and written in lower
    // case, followed by the server and a trailing '/'.
    EXPECT_EQ(OrgServerBaseUrl("127.0.0.1:1/school"), c.base);
    // Nothing listens there: the login fails, but on the right address.
    EXPECT_EQ(LoginOnServer("stu01", "demo", "127.0.0.1:1/school"), kConnectFailed);
    EXPECT_EQ(gsMainServerURL, c.base);
  }
  gsOrgServerURL = saved;
}

class OrgCertFile : public ::testing::Test {
 protected:
  testenv::WorkRoot root_;
};

TEST_F(OrgCertFile, RoundTripTrimsAndKeepsThePasswordOut) {
  ASSERT_TRUE(WriteOrgCert({"  127.0.0.1:9/school ", " stu01 "}));
  QByteArray raw;
  ASSERT_TRUE(ReadAllBytes(OrgLoginFile(), &raw, kSettingsFileLimit));
  // Both fields are trimmed and each ends with CRLF; no password line is written.
  EXPECT_EQ(raw, QByteArray("127.0.0.1:9/school\r\nstu01\r\n"));
  // 0x0077 covers the group and other read, write and execute bits of QFileDevice permissions.
  EXPECT_EQ(QFile::permissions(OrgLoginFile()) & 0x0077, 0) << "readable by others";
  const OrgCert back = ReadOrgCert();
  EXPECT_EQ(back.server, "127.0.0.1:9/school");
  EXPECT_EQ(back.login, "stu01");
}

TEST_F(OrgCertFile, ShortFileMissingFileAndTheLookupDomain) {
  EXPECT_EQ(ReadOrgCert().server, "");  // no file
  testenv::WriteFile(OrgLoginFile(), " srv.example \r\n");
  // With only one line in the file, the server is read and trimmed, and the login is empty.
  EXPECT_EQ(ReadOrgCert().server, "srv.example");
  EXPECT_EQ(ReadOrgCert().login, "");
  gsOrgServerURL = "http://lookup.example:81/org/";
  testenv::WriteFile(OrgLoginFile(), ("a." + kLookupDomain + "/x\r\nstu\r\n").toUtf8());
  EXPECT_EQ(ReadOrgCert().server, "lookup.example:81org");
  gsOrgServerURL = "https://lookup.example:81/org/";
  EXPECT_EQ(ReadOrgCert().server, "lookup.example:81org");
  // A name is wrapped in full-width parentheses after 授權予; an empty name gives no suffix.
  EXPECT_EQ(OrgCaptionSuffix("示範中學"), QString::fromUtf8("（授權予示範中學）"));
  EXPECT_EQ(OrgCaptionSuffix(""), "");
}

}  // namespace
