/*
 * Tests the text catalogues. MessageText and ProgressText look up ids in separate tables by the
 * exact id string, so "1001" differs between them. An unknown id, another letter case or an empty
 * id gives an empty string. Some message texts take the current value of a global at the call, so
 * changing the global changes the next text. Captions come from tables of their own, and
 * WithLeadingBreak puts CRLF before a text shorter than its threshold.
 */
#include "foundation/catalogue.h"
#include "foundation/globals.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
  const char* id;
  QString expected;
};

TEST(Catalogue, MessageTextsByIdExactly) {
  testenv::WorkRoot root;
  const TextCase cases[] = {
      {"1", QStringLiteral("目前網路中斷或傳輸品質不佳，請檢查網路連線")},
      {"4", QStringLiteral("目前已有新版程式！\r\n您是否要現在進行更新?")},
      // A trailing blank before the two breaks belongs to the text.
      {"47", QStringLiteral("軟體已有重大的變革，需重新安裝程式！ \r\n\r\n您是否要現在進行下載安裝?")},
      {"40", QStringLiteral("您確定要離開本程式嗎?")},
      {"1003", QStringLiteral("您的句子正確，請到下一題……")},
      {"5003", QStringLiteral("無法找到進行重建所需要的復原組件！\r\n\r\n您可能需要重新安裝本程式")},
      {"err_000028", QStringLiteral("「I」(我) 一定要大寫！")},
      {"err_021009", QStringLiteral("家庭成員名詞(mother, father等)用於稱呼，應該用大寫！")},
      // No entry, another letter case, an unknown capitalisation code.
      {"16001", QString()},
      {"ERR_000003", QString()},
      {"err_999999", QString()},
      {"", QString()},
  };
  for (const TextCase& c : cases) EXPECT_EQ(MessageText(QString::fromLatin1(c.id)), c.expected) << c.id;
}

TEST(Catalogue, InsertedValuesAreReadWhenAsked) {
  testenv::WorkRoot root;
  gsCourseName = QStringLiteral("Unit A");
  // The course name is inserted in square brackets each time the text is asked for, so the second
  // call shows the new name.
  EXPECT_EQ(MessageText("2974"), QStringLiteral("[Unit A]的資料庫已經有更新！\r\n"
                                                "必需要重新更新後才能繼續使用，請您跟隨以下程序，選擇您目前要開啟的課程。"));
  gsCourseName = QStringLiteral("Unit B");
  EXPECT_TRUE(MessageText("2974").startsWith(QStringLiteral("[Unit B]")));

  gsScheduleType = QStringLiteral("自訂");
  giScheduleDays = 45;
  EXPECT_EQ(MessageText("2989"), QStringLiteral("已將學習進度變更為《自訂 ( 45 日完成)》"));

  gsExtendEndDate = QStringLiteral("2013/6/30");
  EXPECT_EQ(MessageText("29871"), QStringLiteral("如此會將目前學習進度延長至【2013/6/30】\r\n\r\n您確定要執行延長進度計劃嗎?"));

  gdScheduleNewEnd = QDateTime(QDate(2013, 5, 3), QTime(10, 0));
  // The date is shown without leading zeros and without the time of day.
  EXPECT_EQ(MessageText("2990"), QStringLiteral("變更學習進度後，\r\n預計所有習題應於【2013/5/3】完成所有題目。\r\n"
                                                "是否確認要變更學習進度?"));
}

TEST(Catalogue, ProgressTextsAreTheirOwnTable) {
  EXPECT_EQ(ProgressText("1001"), QStringLiteral("正在等待解析引擎分析您的句子中，請稍候...."));
  EXPECT_EQ(MessageText("1001"), QStringLiteral("完成一句子必須有句號，或感嘆號、問句！"));
  EXPECT_EQ(ProgressText("5001"), QStringLiteral("正在檢查與重新建立引擎中...."));
  EXPECT_EQ(ProgressText("6001"),
            QStringLiteral("正在組合與建立解答句資料中....\r\n（本題可替換語較多，組合可能較為費時，請稍候）"));
  // "40" and "1" exist only in the message table.
  EXPECT_EQ(ProgressText("40"), QString());
  EXPECT_EQ(ProgressText("1"), QString());
}

TEST(Catalogue, Captions) {
  // Caption ids "0" and "1" share the same text, while "6" and "" have none. The progress caption
  // table knows only "0".
  const std::pair<const char*, QString> box[] = {
      {"0", QStringLiteral("訊息")},   {"1", QStringLiteral("訊息")},     {"2", QStringLiteral("請選擇")},
      {"3", QStringLiteral("軟體更新")}, {"4", QStringLiteral("同步資料")}, {"5", QStringLiteral("匯入其他帳號資料")},
      {"6", QString()},               {"", QString()},
  };
  for (const auto& [id, text] : box) EXPECT_EQ(MessageCaption(QString::fromLatin1(id)), text) << id;
  EXPECT_EQ(ProgressCaption("0"), QStringLiteral("處理中"));
  EXPECT_EQ(ProgressCaption("1"), QString());
}

TEST(Catalogue, LeadingBreakThresholds) {
  // Strings of one repeated wide character, 25, 26, 29 and 30 long, sit on either side of each
  // threshold. A message of 25 gets the break and one of 26 does not; a progress text of 29 gets
  // it and one of 30 does not. An empty text becomes CRLF alone.
  const QString c25(25, QChar(0x5b57)), c26(26, QChar(0x5b57)), c29(29, QChar(0x5b57)), c30(30, QChar(0x5b57));
  EXPECT_EQ(WithLeadingBreak(c25, kMessageBreakBelow), "\r\n" + c25);
  EXPECT_EQ(WithLeadingBreak(c26, kMessageBreakBelow), c26);
  EXPECT_EQ(WithLeadingBreak(c29, kProgressBreakBelow), "\r\n" + c29);
  EXPECT_EQ(WithLeadingBreak(c30, kProgressBreakBelow), c30);
  EXPECT_EQ(WithLeadingBreak(QString(), kMessageBreakBelow), QStringLiteral("\r\n"));
}

}  // namespace
