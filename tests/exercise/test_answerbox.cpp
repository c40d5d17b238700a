// The answer box's key and paste rules.
#include "exercise/answerbox.h"
#include "reference_set.h"

#include <Qt>
#include <gtest/gtest.h>

namespace {

// Feeds each character as if typed at the end of the text so far; a null return means the key is
// refused.
QString TypeAll(const QString& keys) {
  QString text;
  for (QChar c : keys) {
    const QChar keep = exercise::AnswerKeyPress(text, text.size(), c);
    if (!keep.isNull()) text += keep;
  }
  return text;
}

TEST(AnswerBox, TypedCharacters) {
  struct Case {
    const char* keys;
    const char* text;
  } cases[] = {
      {",", ""},
      {"a,,", "a,"},
      {"a, ", "a, "},
      {"a. ", "a."},
      {"a  b", "a b"},
      {" -'?.!;I", "I"},
      {"I can't (do) it <now> #1 & 50% \"ok\".", "I can't do it now 1 50 ok."},
      {"a:b", "a:b"},
      {"Yes!?", "Yes!"},
      {"x - y", "x y"},
      // A blank may follow the "." of an abbreviation, never a sentence's.
      {"Mr. Wang is here.", "Mr. Wang is here."},
      {"mrs. Chen", "mrs. Chen"},
      {"J. K. Rowling", "J. K. Rowling"},
      {"At 7 a.m. every day", "At 7 a.m. every day"},
      {"I am fine. You", "I am fine.You"},
      {"Mr.. x", "Mr. x"},
      {"It is I. x", "It is I.x"},
  };
  // Among other things, the cases show a leading comma refused, a second comma refused, a blank
  // after a sentence's "." refused, doubled blanks collapsed, brackets and symbols dropped, and
  // "?" refused after "!".
  for (const auto& c : cases) EXPECT_EQ(TypeAll(c.keys), QString(c.text)) << c.keys;
  // The rule looks at the character before the caret, not the text's end.
  EXPECT_TRUE(exercise::AnswerKeyPress("a.b", 3, ',') == ',');
  EXPECT_TRUE(exercise::AnswerKeyPress("a.b", 2, ',').isNull());
}

TEST(AnswerBox, PasteGoesThroughTheSameRules) {
  struct Case {
    const char* text;
    int selStart, selLength;
    const char* pasted;
    const char* result;
    int caret;
  } cases[] = {
      {"", 0, 0, " ,Hello,, (world)!\n", "Hello, world!", 13},
      {"I swim.", 2, 0, "can ", "I can swim.", 6},
      {"I run.", 2, 3, "swim", "I swim.", 6},
      {"I.", 2, 0, ". .", "I.", 2},
      {"a", 1, 0, "b\tc\r\nd", "abcd", 4},
  };
  for (const auto& c : cases) {
    int caret = -1;
    EXPECT_EQ(exercise::PasteIntoAnswer(c.text, c.selStart, c.selLength, c.pasted, &caret), QString(c.result))
        << c.pasted;
    EXPECT_EQ(caret, c.caret) << c.pasted;
  }
}

TEST(AnswerBox, KeyCodesFollowTheTypedCharacter) {
  struct Case {
    int qtKey;
    const char* typed;
    int code;
  } cases[] = {
      {Qt::Key_Period, ".", 190},
      {Qt::Key_Colon, ".", 190},  // a layout that types "." on another key
      {Qt::Key_Exclam, "!", 49},
      {Qt::Key_Question, "?", 191},
      {Qt::Key_Semicolon, ";", 186},
      {Qt::Key_Comma, ",", 188},
      {Qt::Key_A, "a", 65},
      {Qt::Key_Backspace, "\b", 8},
      {Qt::Key_Return, "\r", 13},
      {Qt::Key_Delete, "", 46},
      {Qt::Key_Up, "", 38},
      {Qt::Key_Tab, "\t", 9},
  };
  // The typed character decides when there is one, so Key_Colon typing "." gives the period's
  // code; keys with no text fall back on the Qt key.
  for (const auto& c : cases) EXPECT_EQ(exercise::AnswerKeyCode(c.qtKey, c.typed), c.code) << c.typed;
}

TEST(AnswerBox, KeyDownMarksWordBoundaries) {
  using exercise::AnswerKeyDown;
  // A blank or a period ends a word; a letter at the end does not, but a letter typed with the
  // caret inside the text does and sets caretInside.
  EXPECT_TRUE(AnswerKeyDown(32, 0, false, "I", 1).wordBoundary);
  EXPECT_TRUE(AnswerKeyDown(190, 0, false, "I", 1).wordBoundary);
  EXPECT_FALSE(AnswerKeyDown(65, 0, false, "I", 1).wordBoundary);
  EXPECT_FALSE(AnswerKeyDown(46, 0, false, "I", 1).wordBoundary);  // Delete at the end
  EXPECT_TRUE(AnswerKeyDown(8, 0, false, "I", 1).wordBoundary);
  const auto inside = AnswerKeyDown(65, 0, false, "I can", 2);
  EXPECT_TRUE(inside.wordBoundary);
  EXPECT_TRUE(inside.caretInside);
  const auto enter = AnswerKeyDown(13, 0, false, "I can.", 6);
  // Enter sets enter and zeroes keyCode, so the key itself is swallowed.
  EXPECT_TRUE(enter.enter);
  EXPECT_EQ(enter.keyCode, 0);
  EXPECT_EQ(AnswerKeyDown(38, 0, false, "", 0).keyCode, 0);  // up arrow swallowed
  EXPECT_EQ(AnswerKeyDown(9, 0, false, "", 0).keyCode, 0);   // Tab swallowed
  // clearClipboard is set only for this code with modifier 2 and the flag true; modifier 3 leaves
  // it unset.
  EXPECT_TRUE(AnswerKeyDown(86, 2, true, "", 0).clearClipboard);
  EXPECT_FALSE(AnswerKeyDown(86, 2, false, "", 0).clearClipboard);
  EXPECT_FALSE(AnswerKeyDown(86, 3, true, "", 0).clearClipboard);
}

// Keys that type text whatever modifier is held: Alt and AltGr (Ctrl+Alt)
// give characters on many layouts and must meet the character rules.
TEST(AnswerBox, WhichKeysTypeText) {
  struct Case {
    const char* typed;
    int shift;
    bool types;
  } cases[] = {
      {"a", 0, true},  {"@", 1, true},  {"<", 4, true},   {"@", 6, true},  {">", 5, true},
      {"v", 2, false}, {"V", 3, false}, {"", 0, false},   {"\b", 0, false}, {"\r", 0, false},
  };
  // Printable text types with modifiers 0, 1, 4, 5 and 6 but not with 2 or 3; empty text,
  // backspace and return never type.
  for (const auto& c : cases)
    EXPECT_EQ(exercise::KeyTypesText(QString::fromUtf8(c.typed), c.shift), c.types) << c.typed << " " << c.shift;
  // A joiner is typed even with Ctrl held.
  EXPECT_TRUE(exercise::KeyTypesText(QString(QChar(0x200D)), 2));
}

TEST(AnswerBox, RecordedSentenceNeverHoldsTheSyncSeparator) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"I like <@> cats.", "I like  cats."},
      {"<@>", ""},
      {"a<<@>@>b", "ab"},
      {"a<@b>", "a<@b>"},
      {"It's #1 <ok> @home.", "It's #1 <ok> @home."},
  };
  // Each "<@>" is removed until none remain: "a<<@>@>b" becomes "a<@>b" and then "ab". Any other
  // "<", "@" or ">" is kept.
  for (const auto& c : cases)
    EXPECT_EQ(exercise::WithoutSyncSeparators(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

}  // namespace
