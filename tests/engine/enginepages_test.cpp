// The stand-in engine's pages, spoken to over HTTP as the program does.
#include "foundation/requests.h"
#include "platform/big5.h"
#include "platform/http.h"
#include "service/records.h"
#include "tests/support/testenv.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Hex text of the MD5 of the given bytes, used for both the pnomd5 and checksum fields.
QString Md5(const QByteArray& b) {
  return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex());
}

// The defaults make a request the engine accepts, and a test changes one field to break one rule.
// The token 120820 passes because 12 + 08 = 20.
struct CheckFields {
  QString pno = "A1234";
  QString sentence = "I eat a apple.";
  QString token = "120820";
  QString pnomd5;    // empty: the right digest
  QString checksum;  // empty: the right checksum
};

QByteArray CheckBody(const CheckFields& f) {
  return BuildRequestBody({{"pno", f.pno},
                           {"pnomd5", f.pnomd5.isEmpty() ? Md5(ToBig5(f.pno)) : f.pnomd5},
                           {"checksum", f.checksum.isEmpty() ? Md5(ToBig5(QString(f.sentence).remove(' '))) : f.checksum},
                           {"p1", "beta"},
                           {"p2", "3"},
                           {"p3", f.token},
                           {"cidx", "Q0001"},
                           {"s", f.sentence}});
}

class EnginePages : public ::testing::Test {
 protected:
  testenv::LocalService svc;
  // totalMs bounds the whole request; FaultSwitches shows a shorter limit ending the wait before a
  // slow page answers.
  ServerReply post(const QString& page, const QByteArray& body, int totalMs = 5000) {
    return PostServerPage(svc.baseUrl() + page, body, 2000, totalMs);
  }
};

TEST_F(EnginePages, LocatorAndConnectionTest) {
  ServerReply loc = post("p_all_webengine_get.asp", BuildRequestBody({}));
  ASSERT_TRUE(loc.ok);
  // The locator answers "OK_" followed by the engine's base URL, here the local service itself.
  EXPECT_EQ(loc.text, "OK_" + svc.baseUrl());
  ServerReply conn = post("p_passWebEngine_conn.asp", BuildRequestBody({}));
  ASSERT_TRUE(conn.ok);
  EXPECT_TRUE(conn.text.startsWith("ONLINE ")) << conn.text.toStdString();
  // mid(7) skips "ONLINE " so only the date text is checked.
  EXPECT_TRUE(IsValidDateText(conn.text.mid(7)));
}

TEST_F(EnginePages, VerdictReplyAndResultPage) {
  ServerReply r = post("p_passWebEngine.asp", CheckBody({}));
  ASSERT_TRUE(r.ok);
  // The reply is "OK_" followed by '#'-separated fields: the class, the error code and the
  // relative result page. mid(3) drops the prefix; for the default sentence the fields are 1 and
  // 041001.
  const QStringList f = r.text.mid(3).split('#');
  ASSERT_TRUE(r.text.startsWith("OK_")) << r.text.toStdString();
  ASSERT_GE(f.size(), 3);
  EXPECT_EQ(f[0], "1");
  EXPECT_EQ(f[1], "041001");
  ASSERT_TRUE(f[2].startsWith("p_engine_result.asp?id="));

  HttpRequest get;
  get.method = "GET";
  // The page path is relative, so it is joined to the same base URL the verdict came from.
  get.url = svc.baseUrl() + f[2];
  HttpResponse page = Http().send(get);
  ASSERT_TRUE(page.ok);
  EXPECT_EQ(page.status, 200);
  // Big5 bytes that explain the error in Chinese and link to its examples.
  const QString html = FromBig5(page.body);
  EXPECT_TRUE(page.body.contains(ToBig5(QStringLiteral("冠詞用錯"))));
  EXPECT_TRUE(html.contains("cmd:errcode:041001"));
  EXPECT_TRUE(html.contains("charset=big5"));
}

TEST_F(EnginePages, CorrectSentenceIsClassZeroWithAPage) {
  CheckFields c;
  c.sentence = QStringLiteral(" He goes to school, every day. ");
  ServerReply r = post("p_passWebEngine.asp", CheckBody(c));
  ASSERT_TRUE(r.ok);
  const QStringList f = r.text.mid(3).split('#');
  // Class 0 leaves the error-code field empty, hence two '#' in a row. The blanks around the
  // sentence do not upset the checksum, because CheckBody removes them all.
  ASSERT_TRUE(r.text.startsWith("OK_0##")) << r.text.toStdString();
  EXPECT_TRUE(f[2].startsWith("p_engine_result.asp?id="));
  // A comma in the echoed sentence is written "<@>".
  EXPECT_TRUE(f[3].contains("school<@> every")) << r.text.toStdString();
}

// Requests that are not what the program sends get no verdict.
TEST_F(EnginePages, RejectsBadRequests) {
  struct Bad {
    const char* name;
    CheckFields fields;
    const char* reply;
  };
  CheckFields wrongDigest;
  wrongDigest.pnomd5 = Md5("someone else");
  CheckFields wrongSum;
  wrongSum.checksum = Md5(ToBig5("I eat a apple."));  // blanks not removed
  CheckFields badToken;
  badToken.token = "120821";  // 12 + 08 is not 21
  CheckFields shortToken;
  shortToken.token = "1208";
  // Each case breaks one field of an otherwise good request and expects exactly that rule's error
  // text instead of a verdict.
  for (const Bad& b : {Bad{"digest", wrongDigest, "ERR_PNO"}, Bad{"checksum", wrongSum, "ERR_CHECKSUM"},
                       Bad{"token", badToken, "ERR_TOKEN"}, Bad{"short token", shortToken, "ERR_TOKEN"}}) {
    ServerReply r = post("p_passWebEngine.asp", CheckBody(b.fields));
    ASSERT_TRUE(r.ok) << b.name;
    EXPECT_EQ(r.text, b.reply) << b.name;
  }
  // Built by hand with a wrong key and almost nothing else; the reply is ERR_KEY rather than
  // ERR_PNO, so the key is judged before the other fields.
  ServerReply noKey = PostServerPage(svc.baseUrl() + "p_passWebEngine.asp", "key=wrong&pno=1", 2000, 5000);
  EXPECT_EQ(noKey.text, "ERR_KEY");
}

// The checksum is over the Big5 bytes, and a Big5 sentence travels
// percent-encoded.
TEST_F(EnginePages, Big5SentenceChecksum) {
  CheckFields c;
  c.sentence = QStringLiteral("He go to 台北 today.");
  ServerReply r = post("p_passWebEngine.asp", CheckBody(c));
  ASSERT_TRUE(r.ok);
  // Passing shows the page summed the same Big5 bytes that CheckBody hashed, after decoding the
  // percent-encoded sentence.
  EXPECT_TRUE(r.text.startsWith("OK_1#031001#")) << r.text.toStdString();
}

TEST_F(EnginePages, UploadIsStoredPerAccount) {
  // The account must exist with this password before the upload, or the page refuses it.
  service::SetAccount(*svc, "A1234", "pw");
  const QByteArray body = BuildRequestBody({{"softcode", "lxr"},
                                            {"pno", "A1234"},
                                            {"pass", "pw"},
                                            {"courseId", "C01"},
                                            {"qcode", "Q0001"},
                                            {"flag", "2"},
                                            {"errcode", "041001"},
                                            {"s", QStringLiteral("I eat a apple’s core.")}});
  ServerReply r = post("p_all_proc_sentence.asp", body);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.text, "OK_FINISH");
  // The service's database is read directly here, so its mutex is held for the rest of the test.
  std::lock_guard<std::recursive_mutex> lock(svc->dbMutex());
  Recordset rs = Recordset::Query(svc->db(), "SELECT * FROM engine_attempts WHERE pno = ?", {"A1234"});
  ASSERT_FALSE(rs.EOF_());
  EXPECT_EQ(rs.Field("qcode"), "Q0001");
  EXPECT_EQ(rs.Field("flag"), "2");
  EXPECT_EQ(rs.Field("errcode"), "041001");
  // The curly apostrophe comes back unchanged, so non-ASCII text survives both the form body and
  // storage.
  EXPECT_EQ(rs.Field("sentence"), QStringLiteral("I eat a apple’s core."));
  // The attempt is one of the learner's records that sync brings back.
  EXPECT_EQ(service::ErrorRecordCount(*svc, "A1234", "C01"), 1);
}

// An upload with a wrong or missing password, or for an unknown account,
// is refused and stores nothing; the log page never shows a password.
TEST_F(EnginePages, UploadNeedsTheAccountsPassword) {
  service::SetAccount(*svc, "A1234", "pw");
  struct {
    const char* pno;
    const char* pass;
  } refused[] = {{"A1234", "wrong"}, {"A1234", ""}, {"A1234", "PW"}, {"NOBODY", "pw"}};
  for (const auto& c : refused) {
    ServerReply r = post("p_all_proc_sentence.asp",
                         BuildRequestBody({{"softcode", "lxr"}, {"pno", c.pno}, {"pass", c.pass}, {"courseId", "C01"},
                                           {"qcode", "Q0001"}, {"flag", "2"}, {"errcode", "0"}, {"s", "x"}}));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.text.startsWith("ERR")) << c.pno << " " << c.pass << ": " << r.text.toStdString();
  }
  std::lock_guard<std::recursive_mutex> lock(svc->dbMutex());
  EXPECT_TRUE(Recordset::Query(svc->db(), "SELECT * FROM engine_attempts").EOF_());
  ServerReply log = PostServerPage(svc.baseUrl() + "_admin/log", "", 2000, 5000);
  ASSERT_TRUE(log.ok);
  // The log page lists request fields as JSON pairs, with pass masked as "***".
  EXPECT_TRUE(log.text.contains(R"(["pass","***"])")) << log.text.toStdString();
  EXPECT_FALSE(log.text.contains("wrong"));
  // Quoted, so only a logged value "pw" counts, not those letters inside other text.
  EXPECT_FALSE(log.text.contains(R"("pw")"));
}

// The fault switches reach the engine pages like any other page.
TEST_F(EnginePages, FaultSwitches) {
  svc->setFault("p_passWebEngine.asp", {service::FaultMode::Busy, 0});
  ServerReply busy = post("p_passWebEngine.asp", CheckBody({}));
  ASSERT_TRUE(busy.ok);
  // Busy and Malformed still answer over HTTP, so ok holds, but neither reply is a verdict.
  EXPECT_FALSE(busy.text.startsWith("OK_"));

  svc->setFault("p_passWebEngine.asp", {service::FaultMode::Malformed, 0});
  ServerReply bad = post("p_passWebEngine.asp", CheckBody({}));
  ASSERT_TRUE(bad.ok);
  EXPECT_FALSE(bad.text.startsWith("OK_"));

  svc->setFault("p_passWebEngine_conn.asp", {service::FaultMode::Drop, 0});
  // Drop gives no reply at all, so the post itself fails.
  EXPECT_FALSE(post("p_passWebEngine_conn.asp", BuildRequestBody({})).ok);

  svc->setFault("p_passWebEngine.asp", {service::FaultMode::Slow, 1500});
  QElapsedTimer t;
  t.start();
  // The page waits 1500 ms; a 500 ms limit gives up first, well under 1400 ms.
  EXPECT_FALSE(post("p_passWebEngine.asp", CheckBody({}), 500).ok);  // the caller's time-out wins
  EXPECT_LT(t.elapsed(), 1400);
  ServerReply late = post("p_passWebEngine.asp", CheckBody({}), 5000);
  EXPECT_TRUE(late.ok && late.text.startsWith("OK_1#"));
  // t covers both posts, so the second, full wait pushes it past the 1500 ms delay.
  EXPECT_GE(t.elapsed(), 1500);
}

}  // namespace
