/*
 * Turns a readable course source into an installable course folder. LoadCourse parses course.json
 * into a Course and checks it, gathering every problem before it fails. BuildCourse loads the
 * course, then fills a "<id>.building" folder in a fixed order: course database, user database,
 * scrambled pages, the pic/ and css/ trees, recitations and the version file. It then renames that
 * folder to "<id>" and writes the plan file. Each failed step removes the work folder. PageKey
 * gives each page its scramble key from its name alone. MakeRecitation and CarryProgress also
 * stand on their own for the command-line tool.
 */
#include "tools/coursetool/course.h"

#include "exercise/mediaencrypt.h"
#include "foundation/digest.h"
#include "foundation/userdb.h"
#include "platform/big5.h"
#include "platform/db.h"
#include "platform/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace coursetool {
namespace {

// Column types follow what the program reads: text columns compare
// without regard to case; the ordering columns are numbers so that
// "order by w_order" puts 10 after 9.
const char* const kCourseSchema = R"SQL(
CREATE TABLE unittree (
  UNITID TEXT COLLATE NOCASE PRIMARY KEY,
  PARENT TEXT COLLATE NOCASE,
  TEXT TEXT COLLATE NOCASE,
  isexercise TEXT COLLATE NOCASE,
  teachnotes TEXT COLLATE NOCASE,
  VISITED TEXT COLLATE NOCASE);
CREATE INDEX unittree_parent ON unittree (PARENT);
CREATE TABLE writ_ans (
  qcode TEXT COLLATE NOCASE,
  answer TEXT COLLATE NOCASE,
  sgroup TEXT COLLATE NOCASE);
CREATE INDEX writ_ans_qcode ON writ_ans (qcode);
CREATE TABLE ansequal (
  qcode TEXT COLLATE NOCASE,
  w_order INTEGER,
  word TEXT COLLATE NOCASE,
  equal TEXT COLLATE NOCASE);
CREATE INDEX ansequal_qcode ON ansequal (qcode);
CREATE TABLE writhint (
  qcode TEXT COLLATE NOCASE,
  priority INTEGER,
  ptn_part TEXT COLLATE NOCASE,
  sgroup TEXT COLLATE NOCASE,
  show_order INTEGER,
  wgroup TEXT COLLATE NOCASE,
  hintlast TEXT COLLATE NOCASE,
  hint1 TEXT COLLATE NOCASE,
  hint2 TEXT COLLATE NOCASE);
CREATE INDEX writhint_qcode ON writhint (qcode);
CREATE TABLE writtran (
  qcode TEXT COLLATE NOCASE,
  recite TEXT COLLATE NOCASE);
CREATE TABLE chkuplowerr (
  word TEXT COLLATE NOCASE,
  errcode TEXT COLLATE NOCASE);
)SQL";

// A missing key or a non-string value gives an empty string. Trimming makes a value of only spaces
// count as empty, so the emptiness checks catch it too.
QString Str(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString().trimmed(); }

// Exactly one upper-case letter from A to J: "a", "K" and "AB" all fail.
bool IsGroupLetter(const QString& g) { return g.size() == 1 && g.at(0) >= QLatin1Char('A') && g.at(0) <= QLatin1Char('J'); }

// Big5 is the code page of the stored pages and plan file; a character it
// cannot hold would silently turn into "?".
bool FitsBig5(const QString& s) { return FromBig5(ToBig5(s)) == s; }

// Each key of the hints object is a group, and its value is an array of rows taken in order.
// Problems are appended and reading goes on, so one bad row does not hide the others.
void ReadHints(const QJsonObject& hints, Exercise* ex, QStringList* problems) {
  for (auto it = hints.begin(); it != hints.end(); ++it) {
    const QString group = it.key();
    const QJsonArray rows = it.value().toArray();
    for (int i = 0; i < rows.size(); ++i) {
      const QJsonObject r = rows.at(i).toObject();
      HintRow h;
      h.sgroup = group;
      // Rows without priority or show_order are numbered by their position from 1, so the third
      // row of a group defaults to 3 for both.
      h.priority = r.contains(QLatin1String("priority")) ? r.value(QLatin1String("priority")).toInt() : i + 1;
      h.showOrder = r.contains(QLatin1String("show_order")) ? r.value(QLatin1String("show_order")).toInt() : i + 1;
      h.wgroup = Str(r, "wgroup");
      h.ptnPart = Str(r, "ptn_part");
      h.hintLast = Str(r, "hintlast");
      h.hint1 = Str(r, "hint1");
      h.hint2 = Str(r, "hint2");
      // The problem names the row by group and position, for example "A2" for the second row of
      // group A.
      if (h.hintLast.isEmpty()) problems->append(ex->id + ": hint " + group + QString::number(i + 1) + " has no hintlast");
      ex->hints.append(h);
    }
  }
}

// Appends one line per broken rule to *problems and never stops early. The caller decides what to
// do with the list.
void CheckExercise(const Exercise& ex, QStringList* problems) {
  const QString& q = ex.id;
  if (q.contains(QLatin1String("QUIZ_"), Qt::CaseInsensitive)) problems->append(q + ": an exercise id must not hold QUIZ_");
  if (ex.answers.isEmpty()) problems->append(q + ": no accepted answer");
  QSet<QString> groups;
  for (const AnswerRow& a : ex.answers) {
    groups.insert(a.sgroup);
    if (!IsGroupLetter(a.sgroup)) problems->append(q + ": sentence group must be one letter A..J: " + a.sgroup);
    // Apostrophes are turned into another character on the way from the
    // answer box, so an answer holding one could never be matched.
    if (a.answer.contains(QLatin1Char('\''))) problems->append(q + ": answer holds an apostrophe: " + a.answer);
    // The isEmpty test comes first, so back() is never called on an empty answer.
    if (a.answer.isEmpty() || !QStringLiteral(".?!").contains(a.answer.back()))
      problems->append(q + ": answer must end with . ? or !: " + a.answer);
    // An empty answer was already reported above, so this test only looks at non-empty ones.
    if (!a.answer.isEmpty() && !a.answer.at(0).isUpper()) problems->append(q + ": answer must start with a capital: " + a.answer);
  }
  if (ex.equals.size() > 50) problems->append(q + ": more than 50 interchangeable pairs");
  for (const EqualPair& p : ex.equals) {
    if (p.word.isEmpty() || p.equal.isEmpty()) problems->append(q + ": empty interchangeable pair");
    if (p.word.contains(QLatin1Char('\'')) || p.equal.contains(QLatin1Char('\'')) || p.word.contains(QLatin1Char('=')) ||
        p.equal.contains(QLatin1Char('=')))
      problems->append(q + ": pair must hold neither an apostrophe nor '=': " + p.word + " = " + p.equal);
  }
  if (ex.hints.isEmpty()) problems->append(q + ": no hint rows");
  // One row of priority 1 means "one pattern": every row is one strip.
  // Several patterns need one priority-1 row per group, each group named
  // by the same letter its answers carry.
  int firstRows = 0;
  // hintGroups must end up equal to the answer groups. rowsPerGroup caps each group at 10 rows.
  QSet<QString> hintGroups;
  QMap<QString, int> rowsPerGroup;
  for (const HintRow& h : ex.hints) {
    if (h.priority == 1) ++firstRows;
    hintGroups.insert(h.sgroup);
    ++rowsPerGroup[h.sgroup];
    if (!IsGroupLetter(h.sgroup)) problems->append(q + ": hint group must be one letter A..J: " + h.sgroup);
    // The priority only has to be at least 1 here. show_order must fall in 1..10.
    if (h.priority < 1 || h.showOrder < 1 || h.showOrder > 10)
      problems->append(q + ": hint priority and show_order must be 1..10");
  }
  for (auto it = rowsPerGroup.begin(); it != rowsPerGroup.end(); ++it)
    if (it.value() > 10) problems->append(q + ": more than 10 hint rows in group " + it.key());
  // Example: answers in groups A and B need exactly two priority-1 rows in total, and hint groups
  // of exactly {A, B}. Hints only in A, or a third priority-1 row, fail.
  if (groups.size() > 1) {
    if (firstRows != groups.size() || hintGroups != groups)
      problems->append(q + ": each sentence group needs its own hint rows with one priority-1 row");
  } else if (firstRows != 1) {
    problems->append(q + ": a one-pattern exercise needs exactly one priority-1 hint row");
  }
}

}  // namespace

std::array<int, 4> PageKey(const QString& pageName) {
  // FNV-1a of the name; values 1..20 (what the scrambler accepts) other
  // than 9, 10 and 13, so that tab, LF and CR never turn into NUL.
  quint32 h = 2166136261u;
  // Bytes are hashed as unsigned values, so non-ASCII UTF-8 bytes mix in as 128..255 rather than
  // as negative chars.
  for (char c : pageName.toUtf8()) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  std::array<int, 4> key{};
  for (int i = 0; i < 4; ++i) {
    // Each key value comes from h shifted by 0, 7, 14 or 21 bits. Trace: a remainder of 8 gives v
    // = 9, which steps to 10 and then to 11. A remainder of 19 gives 20, which is kept.
    int v = 1 + static_cast<int>((h >> (i * 7)) % 20);
    while (v == 9 || v == 10 || v == 13) v = v % 20 + 1;
    key[i] = v;
  }
  return key;
}

// On success it overwrites *course whole. On failure *course is untouched, and *error (when given)
// holds the problems, one per line.
bool LoadCourse(const QString& srcDir, Course* course, QString* error) {
  QStringList problems;
  QFile f(srcDir + "/course.json");
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = "cannot read " + f.fileName();
    return false;
  }
  QJsonParseError pe;
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
  // Only a parse failure gives a null document. A top-level array parses but gives an empty
  // object, so it fails later through the id, version and title checks.
  if (doc.isNull()) {
    if (error) *error = f.fileName() + ": " + pe.errorString() + " at offset " + QString::number(pe.offset);
    return false;
  }
  const QJsonObject root = doc.object();
  Course c;
  c.sourceDir = srcDir;
  c.id = Str(root, "id");
  c.version = Str(root, "version");
  c.title = Str(root, "title");
  c.rootId = Str(root, "root");
  // Course ids name files and folders that are looked up in upper case.
  if (!QRegularExpression(QStringLiteral("^[A-Z0-9]+$")).match(c.id).hasMatch())
    problems.append("course id must be upper-case letters and digits: " + c.id);
  if (c.version.isEmpty()) problems.append("no version");
  if (c.title.isEmpty()) problems.append("no title");
  if (!c.rootId.endsWith(QLatin1String("0001"))) problems.append("root id must end in 0001: " + c.rootId);

  // Ids become tree keys and page names become file names in the course
  // folder: plain names only, nothing that could lead out of the folder.
  const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-]+$"));
  auto checkPage = [&](const QString& owner, const QString& page) {
    if (!page.isEmpty() && !plainName.match(page).hasMatch())
      problems.append(owner + ": page name must be letters, digits, _ or -: " + page);
  };
  // The set holds upper-case ids and is seeded with the root. This matches the case-insensitive
  // UNITID key of unittree: "e01" after "E01", or a unit reusing the root id, is reported as a
  // duplicate.
  QSet<QString> ids{c.rootId.toUpper()};
  auto claimId = [&](const QString& id) {
    if (!id.isEmpty() && !plainName.match(id).hasMatch()) problems.append("id must be letters, digits, _ or -: " + id);
    if (id.isEmpty()) problems.append("a unit or exercise without id");
    else if (ids.contains(id.toUpper())) problems.append("duplicate id " + id);
    // Only the root may end in 0001: those rows are taken as course roots.
    else if (id.endsWith(QLatin1String("0001"))) problems.append("only the root id may end in 0001: " + id);
    // Even a rejected id is recorded, so a second use of it is still reported as a duplicate.
    ids.insert(id.toUpper());
  };

  for (const QJsonValue& uv : root.value(QLatin1String("units")).toArray()) {
    const QJsonObject uo = uv.toObject();
    Unit u;
    u.id = Str(uo, "id");
    u.text = Str(uo, "text");
    u.page = Str(uo, "page");
    claimId(u.id);
    checkPage(u.id, u.page);
    for (const QJsonValue& ev : uo.value(QLatin1String("exercises")).toArray()) {
      const QJsonObject eo = ev.toObject();
      Exercise ex;
      ex.id = Str(eo, "id");
      ex.text = Str(eo, "text");
      ex.page = Str(eo, "page");
      // Without "recite", the lower-cased id names the recitation: exercise "E01" is spoken into
      // xp3/e01.xp3. An explicit empty "recite" turns recording off in WriteRecitations.
      ex.recite = eo.contains(QLatin1String("recite")) ? Str(eo, "recite") : ex.id.toLower();
      // A missing or non-boolean "recording" counts as true.
      ex.recording = eo.value(QLatin1String("recording")).toBool(true);
      claimId(ex.id);
      checkPage(ex.id, ex.page);
      const QJsonObject answers = eo.value(QLatin1String("answers")).toObject();
      // Each key of "answers" is a sentence group, and each string in its array becomes one
      // AnswerRow of that group.
      for (auto it = answers.begin(); it != answers.end(); ++it)
        for (const QJsonValue& av : it.value().toArray()) ex.answers.append({it.key(), av.toString().trimmed()});
      const QJsonArray equals = eo.value(QLatin1String("equal")).toArray();
      for (int i = 0; i < equals.size(); ++i) {
        const QJsonArray pair = equals.at(i).toArray();
        // Pairs are numbered from 1 by position, and that number is stored as w_order. Short or
        // malformed pairs give empty strings, which CheckExercise reports.
        ex.equals.append({i + 1, pair.at(0).toString().trimmed(), pair.at(1).toString().trimmed()});
      }
      ReadHints(eo.value(QLatin1String("hints")).toObject(), &ex, &problems);
      CheckExercise(ex, &problems);
      u.exercises.append(ex);
    }
    if (u.exercises.isEmpty()) problems.append(u.id + ": unit without exercises");
    c.units.append(u);
  }
  if (c.units.isEmpty()) problems.append("no units");
  // Each capital rule is a two-element array [word, errcode]. The code must be exactly six digits,
  // such as "000123".
  for (const QJsonValue& cv : root.value(QLatin1String("capitals")).toArray()) {
    const QJsonArray pair = cv.toArray();
    const CapitalRule r{pair.at(0).toString().trimmed(), pair.at(1).toString().trimmed()};
    if (r.word.isEmpty() || !QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(r.errcode).hasMatch())
      problems.append("capital rule needs a word and a six-digit error code: " + r.word);
    c.capitals.append(r);
  }
  if (!FitsBig5(c.title)) problems.append("title holds characters outside Big5");

  // Any single problem fails the whole load, so no partly checked course is returned.
  if (!problems.isEmpty()) {
    if (error) *error = problems.join(QLatin1Char('\n'));
    return false;
  }
  *course = c;
  return true;
}

namespace {

bool Fail(QString* error, const QString& msg) {
  if (error) *error = msg;
  return false;
}

// An empty hint is stored as NULL: the hint pane lists every non-NULL
// hint, and an empty one would show as a bare bullet.
QVariant NullIfEmpty(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// Creates the database, applies kCourseSchema and inserts all rows in one transaction. The run
// lambda keeps only the first error and skips every later statement once one has failed, so the
// message names the statement that broke.
bool WriteCourseDb(const Course& c, const QString& path, QString* error) {
  QString err;
  auto db = Database::Create(path, &err);
  if (!db || !db->execScript(QString::fromLatin1(kCourseSchema), &err)) return Fail(error, path + ": " + err);
  Transaction tx(*db);
  auto run = [&](const QString& sql, const SqlParams& p) {
    if (err.isEmpty() && !db->exec(sql, p, &err)) err = sql + ": " + err;
  };
  const QString unitSql = QStringLiteral(
      "insert into unittree (UNITID, PARENT, TEXT, isexercise, teachnotes, VISITED) values (?, ?, ?, ?, ?, '1')");
  // The root row has a null parent and carries the course title. Every row is stored with VISITED
  // '1'.
  run(unitSql, {c.rootId, QString(), c.title, QStringLiteral("0"), QString()});
  for (const Unit& u : c.units) {
    // Units hang under the root with isexercise "0". Exercises hang under their unit with "1",
    // which is what separates the two kinds in the tree.
    run(unitSql, {u.id, c.rootId, u.text, QStringLiteral("0"), u.page});
    for (const Exercise& ex : u.exercises) {
      run(unitSql, {ex.id, u.id, ex.text, QStringLiteral("1"), ex.page});
      for (const AnswerRow& a : ex.answers)
        run(QStringLiteral("insert into writ_ans (qcode, answer, sgroup) values (?, ?, ?)"), {ex.id, a.answer, a.sgroup});
      for (const EqualPair& p : ex.equals)
        run(QStringLiteral("insert into ansequal (qcode, w_order, word, equal) values (?, ?, ?, ?)"),
            {ex.id, p.order, p.word, p.equal});
      for (const HintRow& h : ex.hints)
        run(QStringLiteral("insert into writhint (qcode, priority, ptn_part, sgroup, show_order, wgroup, hintlast, "
                           "hint1, hint2) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {ex.id, h.priority, h.ptnPart, h.sgroup, h.showOrder, h.wgroup, h.hintLast, NullIfEmpty(h.hint1),
             NullIfEmpty(h.hint2)});
      run(QStringLiteral("insert into writtran (qcode, recite) values (?, ?)"), {ex.id, ex.recite});
    }
  }
  for (const CapitalRule& r : c.capitals)
    run(QStringLiteral("insert into chkuplowerr (word, errcode) values (?, ?)"), {r.word, r.errcode});
  // The error is checked only after all inserts, then the commit follows. A failed commit is
  // reported separately.
  if (!err.isEmpty()) return Fail(error, path + ": " + err);
  if (!tx.commit()) return Fail(error, path + ": commit failed");
  return true;
}

// The learner's records start empty, in the tables the program makes for
// a fresh user database.
bool WriteUserDb(const QString& path, QString* error) {
  QString err;
  if (!CreateUserDatabase(path, &err)) return Fail(error, err);
  return true;
}

// The built page is Big5, so its declared character set follows.
QString ToBuiltPage(const QString& source) {
  // The quote is captured and put back. For example, charset="UTF-8" becomes charset="big5", and a
  // charset written other than utf-8 is left as it is.
  QString page = source;
  page.replace(QRegularExpression(QStringLiteral("charset\\s*=\\s*([\"']?)utf-8"),
                                  QRegularExpression::CaseInsensitiveOption),
               QStringLiteral("charset=\\1big5"));
  return page;
}

// Every .htm file in pages/ is built, in name order, whether or not it is referenced. The needed
// set starts with the page names the units and exercises refer to, and whatever is left afterwards
// has no source file.
bool WritePages(const Course& c, const QString& dir, QString* error) {
  QSet<QString> needed;
  for (const Unit& u : c.units) {
    if (!u.page.isEmpty()) needed.insert(u.page);
    for (const Exercise& ex : u.exercises)
      if (!ex.page.isEmpty()) needed.insert(ex.page);
  }
  const QDir pages(c.sourceDir + "/pages");
  for (const QString& name : pages.entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name)) {
    QByteArray raw;
    if (!ReadAllBytes(pages.filePath(name), &raw, kListFileLimit)) return Fail(error, "cannot read page " + name);
    const QString page = ToBuiltPage(QString::fromUtf8(raw));
    if (!FitsBig5(page)) return Fail(error, "page " + name + " holds characters outside Big5");
    // The program adds its no-drag, no-menu and no-selection attributes
    // by replacing "<body ", so a page needs a body tag with attributes.
    if (!page.contains(QLatin1String("<body "))) return Fail(error, "page " + name + " has no \"<body \" tag");
    // "lesson.htm" gives the base "lesson". Both the key and the output name "lesson.xtm" come
    // from it, so the unit's page value must match the file's base name.
    const QString base = QFileInfo(name).completeBaseName();
    const QString scrambled = HtmlScramble(page, PageKey(base));
    if (scrambled.isEmpty()) return Fail(error, "cannot scramble page " + name);
    // The reader skips the first two bytes of the file.
    if (!WriteAllBytesAtomic(dir + "/" + base + ".xtm", QByteArray("\r\n") + ToBig5(scrambled)))
      return Fail(error, "cannot write page " + base + ".xtm");
    needed.remove(base);
  }
  if (!needed.isEmpty()) return Fail(error, "missing lesson pages: " + QStringList(needed.values()).join(", "));
  return true;
}

// A missing source folder is not an error, because pic/ and css/ are optional. Subfolders are
// recreated under the target by their relative paths.
bool CopyTree(const QString& from, const QString& to, QString* error) {
  if (!FolderExists(from)) return true;
  const QDir base(QFileInfo(from).absoluteFilePath());
  QDirIterator it(base.path(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString target = to + "/" + base.relativeFilePath(file);
    MakeFolder(QFileInfo(target).path());
    if (!CopyFileOverwrite(file, target)) return Fail(error, "cannot copy " + file);
  }
  return true;
}

// The sentence an exercise's recitation speaks: its first model answer,
// group A before the others.
QString RecitedAnswer(const Exercise& ex) {
  QString best, bestGroup;
  for (const AnswerRow& a : ex.answers)
    if (best.isEmpty() || a.sgroup < bestGroup) {
      best = a.answer;
      bestGroup = a.sgroup;
    }
  return best;
}

bool WriteRecitations(const Course& c, const QString& dir, QString* error) {
  for (const Unit& u : c.units)
    for (const Exercise& ex : u.exercises) {
      // An exercise is skipped when recording is off or when an explicit empty recite leaves no
      // file name.
      if (!ex.recording || ex.recite.isEmpty()) continue;
      if (!MakeRecitation(RecitedAnswer(ex), dir + "/xp3/" + ex.recite + ".xp3", error)) return false;
    }
  return true;
}

// Output and errors are merged, so a failing tool's own messages end up in *error. The tool gets
// 10 s to start and 60 s to finish.
bool RunTool(const QString& program, const QStringList& args, QString* error) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForStarted(10000)) return Fail(error, "cannot start " + program + " (is it installed?)");
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return Fail(error, program + " failed: " + QString::fromLocal8Bit(p.readAll()).trimmed());
  return true;
}

}  // namespace

// The wave and mp3 files live in a temporary folder that QTemporaryDir removes when it goes out of
// scope. Only the reordered bytes reach xp3Path.
bool MakeRecitation(const QString& text, const QString& xp3Path, QString* error) {
  if (text.trimmed().isEmpty()) return Fail(error, "no text to speak for " + xp3Path);
  QTemporaryDir tmp;
  if (!tmp.isValid()) return Fail(error, "cannot make a temporary folder");
  const QString wav = tmp.filePath("r.wav"), mp3 = tmp.filePath("r.mp3");
  // espeak-ng speaks with the en-us voice at 140 words per minute and writes the wave file (-w).
  // lame then encodes it mono (-m m) at 48 kbit/s.
  if (!RunTool("espeak-ng", {"-v", "en-us", "-s", "140", "-w", wav, text}, error)) return false;
  if (!RunTool("lame", {"--quiet", "-m", "m", "-b", "48", wav, mp3}, error)) return false;
  QByteArray bytes;
  if (!ReadAllBytes(mp3, &bytes, kListFileLimit) || bytes.isEmpty()) return Fail(error, "no mp3 for " + xp3Path);
  MediaReorder(bytes);
  MakeFolder(QFileInfo(xp3Path).path());
  if (!WriteAllBytesAtomic(xp3Path, bytes)) return Fail(error, "cannot write " + xp3Path);
  return true;
}

// For each UNITID, the VISITED value is copied from fromDb into toDb. An id missing from toDb
// updates no row. Units only in toDb keep their own value. All updates share one transaction.
bool CarryProgress(const QString& fromDb, const QString& toDb, QString* error) {
  Recordset old = Recordset::Open(fromDb, QStringLiteral("select UNITID, VISITED from unittree"));
  if (!old.ok()) return Fail(error, fromDb + ": " + old.error());
  QString err;
  auto db = Database::Open(toDb, &err);
  if (!db) return Fail(error, toDb + ": " + err);
  Transaction tx(*db);
  for (; !old.EOF_(); old.MoveNext())
    if (!db->exec(QStringLiteral("update unittree set VISITED = ? where UNITID = ?"),
                  {old.Field(QStringLiteral("VISITED")), old.Field(QStringLiteral("UNITID"))}, &err))
      return Fail(error, toDb + ": " + err);
  if (!tx.commit()) return Fail(error, toDb + ": commit failed");
  return true;
}

// The work folder is cleared first so that files left by an earlier failed build cannot mix into
// this one.
bool BuildCourse(const QString& srcDir, const QString& outRoot, QString* error) {
  Course c;
  if (!LoadCourse(srcDir, &c, error)) return false;
  if (!MakeFolder(outRoot)) return Fail(error, "cannot create " + outRoot);
  const QString finalDir = outRoot + "/" + c.id;
  const QString work = outRoot + "/" + c.id + ".building";
  DeleteFolderForce(work);
  if (!MakeFolder(work)) return Fail(error, "cannot create " + work);
  // The error has already been set by the failing step. The lambda only removes the work folder
  // and returns false.
  auto failed = [&]() {
    DeleteFolderForce(work);
    return false;
  };
  if (!WriteCourseDb(c, work + "/Lexorin.mdb", error)) return failed();
  if (!WriteUserDb(work + "/userData.mdb", error)) return failed();
  if (!WritePages(c, work, error)) return failed();
  if (!CopyTree(srcDir + "/pic", work + "/pic", error) || !CopyTree(srcDir + "/css", work + "/css", error))
    return failed();
  if (!WriteRecitations(c, work, error)) return failed();
  if (!WriteTextLines(work + "/" + c.id + ".ver", {c.version})) {
    // Fail is called only for its message, and its return value is dropped in favour of failed()
    // so that the cleanup still runs.
    Fail(error, "cannot write version file");
    return failed();
  }

  // A fresh install starts without a learning plan.
  const QStringList plan{c.id, c.title, QStringLiteral("NONE"), QStringLiteral("0"), QStringLiteral("2000/1/1"),
                         QStringLiteral("2000/1/1")};
  // Any older copy of the course is removed first so the rename has a free target.
  if (!DeleteFolderForce(finalDir) || !QDir().rename(work, finalDir)) {
    Fail(error, "cannot move " + work + " to " + finalDir);
    return failed();
  }
  // The plan file is written beside the folder, and only after the move has succeeded.
  if (!WriteTextLines(outRoot + "/" + c.id + ".ies", plan)) return Fail(error, "cannot write plan file");
  return true;
}

}  // namespace coursetool
