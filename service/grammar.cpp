#include "service/grammar.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace grammar {

const QList<Rule>& Rules() {
  static const QList<Rule> rules = {
      {"third-person-s", "031001", QStringLiteral("主詞與動詞不一致"),
       QStringLiteral("主詞是第三人稱單數（he、she、it）時，現在式動詞要加 -s 或 -es，"
                      "例如 He goes、She likes；否定要用 doesn't。")},
      {"plain-verb", "031002", QStringLiteral("主詞與動詞不一致"),
       QStringLiteral("主詞是 I、you、we、they 時，現在式動詞用原形，不加 -s，"
                      "例如 I go、They like；否定要用 don't。")},
      {"be-agreement", "031003", QStringLiteral("be 動詞與主詞不一致"),
       QStringLiteral("be 動詞要跟著主詞變化：I am、he / she / it is、you / we / they are；"
                      "過去式是 I / he / she / it was、you / we / they were。")},
      {"a-before-vowel", "041001", QStringLiteral("冠詞用錯"),
       QStringLiteral("下一個字以母音發音開頭（例如 apple、hour），前面要用 an，不用 a。")},
      {"an-before-consonant", "041002", QStringLiteral("冠詞用錯"),
       QStringLiteral("下一個字以子音發音開頭（例如 book、university），前面要用 a，不用 an。")},
      {"doubled-word", "051001", QStringLiteral("重複字詞"),
       QStringLiteral("同一個字連續出現了兩次，請刪掉多餘的那一個。")},
      {"progressive-without-be", "061001", QStringLiteral("進行式缺少 be 動詞"),
       QStringLiteral("現在進行式要用「be 動詞 + 動詞-ing」，例如 She is going、They are playing。")},
      {"modal-plain-verb", "061002", QStringLiteral("助動詞後的動詞形式"),
       QStringLiteral("助動詞（can、will、must、do、does、did 等）後面的動詞要用原形，"
                      "例如 He can swim、Does she like…?、I didn't go。")},
  };
  return rules;
}

const Rule* RuleForCode(const QString& code) {
  for (const Rule& r : Rules())
    if (r.code == code) return &r;
  return nullptr;
}

namespace {

struct Word {
  QString text;   // as typed
  QString lower;  // lower case, curly apostrophe made straight
  qsizetype start = 0;
  qsizetype end = 0;
};

QList<Word> Words(const QString& sentence) {
  static const QRegularExpression re(QStringLiteral("[A-Za-z]+(?:['\u2019][A-Za-z]+)*"));
  QList<Word> out;
  auto it = re.globalMatch(sentence);
  while (it.hasNext()) {
    const auto m = it.next();
    Word w;
    w.text = m.captured();
    w.lower = w.text.toLower().replace(QChar(0x2019), QChar('\''));
    w.start = m.capturedStart();
    w.end = m.capturedEnd();
    out.append(w);
  }
  return out;
}

// Common verbs: plain form, third-person form, past form ("" when the past
// reads like the plain form and so tells nothing).
struct Verb {
  const char* plain;
  const char* third;
  const char* past;
};
const Verb kVerbs[] = {
    {"go", "goes", "went"},          {"do", "does", "did"},           {"have", "has", "had"},
    {"like", "likes", "liked"},      {"want", "wants", "wanted"},     {"play", "plays", "played"},
    {"eat", "eats", "ate"},          {"watch", "watches", "watched"}, {"study", "studies", "studied"},
    {"read", "reads", ""},           {"write", "writes", "wrote"},    {"live", "lives", "lived"},
    {"work", "works", "worked"},     {"walk", "walks", "walked"},     {"need", "needs", "needed"},
    {"love", "loves", "loved"},      {"make", "makes", "made"},       {"take", "takes", "took"},
    {"come", "comes", "came"},       {"see", "sees", "saw"},          {"get", "gets", "got"},
    {"know", "knows", "knew"},       {"think", "thinks", "thought"},  {"swim", "swims", "swam"},
    {"run", "runs", "ran"},             {"drink", "drinks", "drank"},    {"sleep", "sleeps", "slept"},
    {"buy", "buys", "bought"},       {"speak", "speaks", "spoke"},    {"teach", "teaches", "taught"},
    {"listen", "listens", "listened"}, {"help", "helps", "helped"},   {"cook", "cooks", "cooked"},
    {"visit", "visits", "visited"},  {"open", "opens", "opened"},     {"say", "says", "said"},
    {"give", "gives", "gave"},       {"feel", "feels", "felt"},       {"wash", "washes", "washed"},
    {"finish", "finishes", "finished"}, {"use", "uses", "used"},      {"clean", "cleans", "cleaned"},
    {"sing", "sings", "sang"},       {"ride", "rides", "rode"},       {"fly", "flies", "flew"},
    {"cry", "cries", "cried"},       {"try", "tries", "tried"},       {"wait", "waits", "waited"},
    {"carry", "carries", "carried"}, {"stay", "stays", "stayed"},     {"leave", "leaves", "left"},
    {"sit", "sits", "sat"},          {"draw", "draws", "drew"},       {"drive", "drives", "drove"},
    {"call", "calls", "called"},     {"look", "looks", "looked"},     {"enjoy", "enjoys", "enjoyed"},
    {"dance", "dances", "danced"},   {"miss", "misses", "missed"},    {"catch", "catches", "caught"},
};

const QSet<QString>& PlainForms() {
  static const QSet<QString> s = [] {
    QSet<QString> r;
    for (const Verb& v : kVerbs) r.insert(QString::fromLatin1(v.plain));
    return r;
  }();
  return s;
}
const QSet<QString>& ThirdForms() {
  static const QSet<QString> s = [] {
    QSet<QString> r;
    for (const Verb& v : kVerbs) r.insert(QString::fromLatin1(v.third));
    return r;
  }();
  return s;
}
const QSet<QString>& PastForms() {
  static const QSet<QString> s = [] {
    QSet<QString> r;
    for (const Verb& v : kVerbs)
      if (*v.past) r.insert(QString::fromLatin1(v.past));
    return r;
  }();
  return s;
}

const QSet<QString> kThirdSubjects = {"he", "she", "it"};
const QSet<QString> kPlainSubjects = {"i", "you", "we", "they"};
// "it" and "you" are objects as often as subjects; they count as subjects
// only where a clause begins.
const QSet<QString> kObjectToo = {"it", "you"};
const QSet<QString> kClauseStarts = {"and", "but", "or", "so", "because", "when", "if", "that",
                                     "while", "before", "after", "then", "where", "why", "what", "how"};
const QSet<QString> kAuxiliaries = {
    "do",     "does",     "did",       "don't",    "doesn't", "didn't",  "can",      "could",  "will",
    "would",  "shall",    "should",    "may",      "might",   "must",    "can't",    "cannot", "couldn't",
    "won't",  "wouldn't", "shouldn't", "mustn't",  "am",      "is",      "are",      "was",    "were",
    "isn't",  "aren't",   "wasn't",    "weren't",  "let",     "to",      "have",     "has",    "had"};
const QSet<QString> kModals = {"can",    "could",    "will",    "would",  "shall",     "should",
                               "may",    "might",    "must",    "do",     "does",      "did",
                               "don't",  "doesn't",  "didn't",  "can't",  "cannot",    "couldn't",
                               "won't",  "wouldn't", "shouldn't", "mustn't"};
const QSet<QString> kFrequency = {"always", "usually", "often", "sometimes", "never", "also",
                                  "really", "just",   "still", "seldom",    "rarely", "even"};
// Words ending in "ing" that are not -ing forms of a verb.
const QSet<QString> kNotIngForms = {"bring", "sing", "ring", "sting", "swing", "cling", "fling", "wring",
                                    "string", "spring", "king", "thing", "nothing", "something",
                                    "anything", "everything", "morning", "evening", "ceiling", "during"};
// Words that begin with a vowel letter but a consonant sound, and the
// reverse (a silent "h").
const QSet<QString> kVowelLetterConsonantSound = {
    "university", "universities", "unit",   "units",    "uniform", "uniforms", "union",  "unique",
    "universe",   "unicorn",      "use",    "used",     "useful",  "user",     "users",  "usual",
    "usually",    "european",     "europe", "one",      "once",    "ufo",      "utensil", "eucalyptus"};
const QSet<QString> kSilentH = {"hour", "hours", "honest", "honestly", "honor", "honour", "honorable", "heir"};

bool VowelSound(const QString& w) {
  if (w.isEmpty()) return false;
  if (kSilentH.contains(w)) return true;
  if (kVowelLetterConsonantSound.contains(w)) return false;
  return QStringLiteral("aeiou").contains(w.at(0));
}

bool IsIngForm(const QString& w) {
  return w.size() >= 5 && w.endsWith(QLatin1String("ing")) && !kNotIngForms.contains(w);
}

// True when words[i] stands as the subject of a clause.
bool IsSubjectAt(const QList<Word>& words, int i, const QString& sentence) {
  const QString& w = words[i].lower;
  if (!kThirdSubjects.contains(w) && !kPlainSubjects.contains(w)) return false;
  if (i > 0 && kAuxiliaries.contains(words[i - 1].lower)) return false;  // a question or an infinitive
  if (!kObjectToo.contains(w)) return true;
  if (i == 0) return true;
  if (kClauseStarts.contains(words[i - 1].lower)) return true;
  // A comma or other mark right before the word starts a new clause.
  const QString gap = sentence.mid(words[i - 1].end, words[i].start - words[i - 1].end);
  return gap.trimmed().size() > 0;
}

// Titles that make "Mr. Wang" one third-person subject.
const QSet<QString> kTitles = {"mr", "mrs", "ms", "miss", "dr"};

// True when words[i] is a title followed by a capitalised name, standing
// where a clause begins.
bool IsTitledNameAt(const QList<Word>& words, int i) {
  if (!kTitles.contains(words[i].lower) || i + 1 >= words.size()) return false;
  if (words[i + 1].text.isEmpty() || !words[i + 1].text.at(0).isUpper()) return false;
  return i == 0 || kClauseStarts.contains(words[i - 1].lower);
}

void Add(QList<Finding>& out, const char* rule, int word, const QList<Word>& words, int last) {
  const QString name = QString::fromLatin1(rule);
  for (const Rule& r : Rules()) {
    if (r.name != name) continue;
    QStringList parts;
    for (int k = word; k <= last && k < words.size(); ++k) parts << words[k].text;
    out.append(Finding{r.name, r.code, word, parts.join(' ')});
    return;
  }
}

}  // namespace

Verdict CheckSentence(const QString& sentence) {
  const QList<Word> words = Words(sentence);
  QList<Finding> found;
  const int n = static_cast<int>(words.size());
  for (int i = 0; i < n; ++i) {
    const QString& w = words[i].lower;
    const QString next = i + 1 < n ? words[i + 1].lower : QString();

    // A word typed twice in a row, with nothing but blanks between.
    if (i + 1 < n && w == next && !(w == "had" || w == "that")) {
      const QString gap = sentence.mid(words[i].end, words[i + 1].start - words[i].end);
      if (gap.trimmed().isEmpty()) Add(found, "doubled-word", i, words, i + 1);
    }

    // "a" / "an" before the sound of the next word, when that word follows
    // with nothing but blanks between ("an 8-year-old" is not "an year").
    // A capital "A" inside a sentence is a letter ("vitamin A is").
    const bool article = (w == "a" || w == "an") && !(i > 0 && words[i].text == "A") && i + 1 < n &&
                         sentence.mid(words[i].end, words[i + 1].start - words[i].end).trimmed().isEmpty();
    if (article && w == "a" && VowelSound(next)) Add(found, "a-before-vowel", i, words, i + 1);
    if (article && w == "an" && !VowelSound(next)) Add(found, "an-before-consonant", i, words, i + 1);

    // After a modal or "do": the plain verb, also across "not" or the
    // subject of a question ("Does she likes...").
    if (kModals.contains(w)) {
      int k = i + 1;
      if (k < n && words[k].lower == "not") ++k;
      if (k < n && (kThirdSubjects.contains(words[k].lower) || kPlainSubjects.contains(words[k].lower))) ++k;
      if (k < n && k > i + 1 && words[k].lower == "not") ++k;
      if (k < n && (ThirdForms().contains(words[k].lower) || PastForms().contains(words[k].lower)) &&
          !PlainForms().contains(words[k].lower))
        Add(found, "modal-plain-verb", i, words, k);
    }

    // The subject ends at words[s]: a pronoun, or a title and a name.
    int s = -1;
    if (IsSubjectAt(words, i, sentence)) s = i;
    else if (IsTitledNameAt(words, i)) s = i + 1;
    if (s < 0 || s + 1 >= n) continue;
    const bool third = s > i || kThirdSubjects.contains(w);
    const QString& after = words[s + 1].lower;

    // be after the subject.
    const QSet<QString> badBe = w == "i" ? QSet<QString>{"is", "are"}
                                : third  ? QSet<QString>{"am", "are"}
                                         : QSet<QString>{"am", "is", "was"};
    if (badBe.contains(after)) {
      Add(found, "be-agreement", i, words, s + 1);
      continue;
    }
    // The progressive with its "be" left out.
    if (IsIngForm(after)) {
      Add(found, "progressive-without-be", i, words, s + 1);
      continue;
    }
    // Present tense agreement, across one adverb of frequency.
    int k = s + 1;
    if (kFrequency.contains(words[k].lower) && k + 1 < n) ++k;
    const QString& verb = words[k].lower;
    // "read" is its own past ("He read it yesterday"), so it proves nothing.
    if (third && verb != "read" && ((PlainForms().contains(verb) && !ThirdForms().contains(verb)) || verb == "don't"))
      Add(found, "third-person-s", i, words, k);
    else if (!third && (ThirdForms().contains(verb) || verb == "doesn't"))
      Add(found, "plain-verb", i, words, k);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Finding& a, const Finding& b) { return a.word < b.word; });
  Verdict v;
  v.findings = found;
  v.cls = found.isEmpty() ? 0 : found.size() == 1 ? 1 : 2;
  return v;
}

}  // namespace grammar
