#include "foundation/digest.h"
#include "foundation/helpers.h"
#include "tests/support/testenv.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(Md5, Rfc1321TestSuite) {
  const std::pair<const char*, const char*> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : suite) EXPECT_EQ(MD5(text), digest) << text;
}

TEST(Md5, PaddingBoundaries) {
  // 55, 56 and 64 bytes straddle the one-block / two-block padding edge.
  const std::pair<int, const char*> lengths[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},
      {56, "3b0c8ac703f828b04c6c197006d17218"},
      {64, "014842d480b571495a4a0363793f7367"},
  };
  for (const auto& [n, digest] : lengths) EXPECT_EQ(MD5(QString(n, u'a')), digest) << n;
}

// A scrambled page built by hand: 27 prefix characters, the body, then the
// key characters (position 4 first, position 1 last).
QString HandMadePage(const QString& scrambledBody, const std::array<int, 4>& key) {
  QString tail;
  for (int p = 3; p >= 0; --p) tail += QChar(kHtmlKeyOffsets[p] + key[p]);
  return QString(27, u'x') + scrambledBody + tail;
}

TEST(HtmlDecode, KeyPositionsCycleAndBig5CharactersUseNone) {
  // Key 1, 2, 3, 4: "@@@@D" is A^1 B^2 C^3 D^4 E^1, so five characters use
  // positions 1, 2, 3, 4, 1.
  EXPECT_EQ(HandMadePage("@@@@D", {1, 2, 3, 4}), QString(27, u'x') + "@@@@D" + "O3cB");
  EXPECT_EQ(HtmlDecode(HandMadePage("@@@@D", {1, 2, 3, 4})), "ABCDE");
  // "中" passes unchanged and "B" still takes position 2.
  EXPECT_EQ(HtmlDecode(HandMadePage(QString::fromUtf8("@中@"), {1, 2, 3, 4})), QString::fromUtf8("A中B"));
}

TEST(HtmlDecode, ShortTextsNeverFail) {
  for (int n : {0, 1, 26, 27, 30, 31}) EXPECT_EQ(HtmlDecode(QString(n, u'k')), "") << n;
  // 32 characters: a one-character body.
  EXPECT_EQ(HtmlDecode(HandMadePage("@", {1, 2, 3, 4})), "A");
  // A broken key never yields anything outside plain single-byte text.
  const QString garbage = QString(27, u'x') + "abc" + QString::fromUtf8("中中中中");
  for (QChar c : HtmlDecode(garbage)) EXPECT_LT(c.unicode(), 0x80);
}

TEST(HtmlDecode, UndoesTheScrambler) {
  const QString bodies[] = {
      "",
      "<html><body>Hello, world!</body></html>",
      QString::fromUtf8("<p>第一課：現在式</p>\r\n<img src='pic/a.gif'>\tI am a student.\r\n"),
      QString::fromUtf8("中文中文中文"),
  };
  const std::array<int, 4> keys[] = {{1, 2, 3, 4}, {20, 19, 18, 17}, {7, 7, 7, 7}, {13, 3, 9, 11}};
  for (const QString& body : bodies)
    for (const auto& key : keys) {
      const QString page = HtmlScramble(body, key);
      ASSERT_EQ(page.size(), kHtmlPrefixLength + body.size() + 4);
      EXPECT_EQ(page.left(kHtmlPrefixLength), HtmlScramblePrefix());
      EXPECT_EQ(HtmlDecode(page), body) << body.toStdString() << " key " << key[0];
    }
  EXPECT_EQ(HtmlScramble("abc", {0, 1, 2, 3}), "");
  EXPECT_EQ(HtmlScramble("abc", {1, 2, 3, 21}), "");
}

TEST(HtmlDecode, PageFileRoundTripThroughBig5) {
  // A tab with key 3 becomes a line feed and a CR with key 13 becomes NUL:
  // the file must come back byte for byte, with no line-end conversion.
  const QString body = QString::fromUtf8("ab\t\r\n第二課 <b>ok</b>\r");
  const QString page = HtmlScramble(body, {1, 2, 3, 13});
  QTemporaryDir dir;
  ASSERT_TRUE(WriteBig5File(dir.path() + "/u1.xtm", "\r\n" + page));
  EXPECT_EQ(HtmlDecode(ReadBig5File(dir.path() + "/u1.xtm")), body);
}

}  // namespace
