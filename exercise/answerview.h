#pragma once
// The answer viewer's content without a window: the three lists of an
// exercise (model answers, interchangeable-word pairs, accepted sentences),
// the page with its tab bar, and the links of that page.
#include <QString>
#include <QStringList>

// The recitation name of the open exercise, set when the viewer opens.
extern QString gsReciteName;

namespace answerview {

// The pair list holds at most this many distinct pairs, as many as the
// accepted-sentence builder uses; further pairs are left out of tab B.
inline constexpr int kMaxPairs = 50;

// One tab's list: the entries shown and the page fragment ("<ul>...</ul>").
struct AnswerList {
  QStringList items;
  QString html;
  int count() const { return static_cast<int>(items.size()); }
};

// The exercise code of a node key: every "QUIZ_" removed.
QString QcodeOfNode(const QString& nodeKey);

// writtran.recite of the exercise, trimmed; empty when there is no row.
QString ReadReciteName(const QString& connCourse, const QString& qcode);

// Tab A: the writ_ans answers of the exercise, trimmed.
AnswerList ModelAnswers(const QString& connCourse, const QString& qcode);
// Tab B: "word = equal" of ansequal in w_order, each distinct pair once
// (compared case-sensitively), at most kMaxPairs.
AnswerList EqualPairs(const QString& connCourse, const QString& qcode);
// Tab C: the lines of tmpSentence.txt, each with its first character in
// upper case, in file order. A missing file gives an empty list.
AnswerList AcceptedSentences(const QString& tmpSentenceFile);

// The "<ul>" frame around the given (already HTML) entries.
QString ListHtml(const QStringList& items);

struct TabCounts {
  int a = 0, b = 0, c = 0;
};

// The tab bar: three tabs, each a link "cmd:tab:<letter>" with its count
// or grey text at 0, then the sound entry, a link "cmd:snd:<recite>" only
// when soundExists. uiFolder is the basic page set's ui folder (pictures).
QString TabBar(const TabCounts& counts, const QString& reciteName, bool soundExists, const QString& uiFolder);

// The whole page: header, body, tab bar, the content in the font style
// ("1" bold 16 px, otherwise 15 px), footer.
QString AnswerPage(const QString& fontStyle, const QString& tabBar, const QString& content);

// What a link of the page asks for.
struct AnswerLink {
  enum class Kind { None, TabA, TabB, TabC, Sound };
  Kind kind = Kind::None;
  bool cancel = false;  // every "cmd:" address is cancelled
  QString sound;        // the recitation name for Kind::Sound
};
AnswerLink RouteAnswerLink(const QString& url);

// The recitation file of a course: <course folder>/xp3/<name>.xp3, the
// course folder found without regard to case ("eng101/" for ENG101).
QString RecitationFile(const QString& courseId, const QString& reciteName);
// A plain sound of a course: <course folder>/mp3/<name>.mp3, alike.
QString PlainSoundFile(const QString& courseId, const QString& soundName);

}  // namespace answerview
