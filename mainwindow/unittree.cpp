/*
 * Turns unittree rows into an ordered list of node specs and finds the node to reopen. NodeForRow
 * picks each row's key and images. BuildUnitTree walks depth first through a ChildFetcher, such as
 * CourseDbChildren reading the course database, and tracks the keys already placed. The rest reads
 * and writes node.set, builds the status line text and checks page and folder names.
 */
#include "mainwindow/unittree.h"

#include "foundation/filetable.h"
#include "platform/db.h"
#include "platform/files.h"

#include <QLocale>
#include <QSet>

std::optional<NodeLook> NodeForRow(const UnitRow& row) {
  NodeLook look;
  look.text = row.text;
  look.tag = row.teachnotes;
  // Only "0" makes a plain unit keyed by its UNITID, and only VISITED "3" shows it as done. Any
  // other isexercise value, empty included, makes an exercise keyed "QUIZ_" plus UNITID.
  if (row.isExercise == QLatin1String("0")) {
    look.key = row.unitId;
    look.image = row.visited == QLatin1String("3") ? kImgUnitDone : kImgUnit;
    return look;
  }
  look.key = kQuizPrefix + row.unitId;
  look.exercise = true;
  if (!ExerciseImagesFor(row.visited, &look.image, &look.selectedImage)) return std::nullopt;
  return look;
}

// On false the outputs are left untouched. Only state "1" has a selected image of its own.
bool ExerciseImagesFor(const QString& visited, int* image, int* selectedImage) {
  if (visited == QLatin1String("1")) {
    *image = kImgQuizOpen;
    *selectedImage = kImgQuizOpenSelected;
  } else if (visited == QLatin1String("2")) {
    *image = *selectedImage = kImgQuizErrors;
  } else if (visited == QLatin1String("3")) {
    *image = *selectedImage = kImgQuizDone;
  } else {
    return false;
  }
  return true;
}

namespace {

// keys holds every key placed, the root's included. saved starts as savedKey and is filled in when
// that is empty.
struct Builder {
  const ChildFetcher& children;
  TreeBuild out;
  QSet<QString> keys;
  QString saved;

  void addChildren(const QString& parentId) {
    const QVector<UnitRow> rows = children(parentId);
    for (const UnitRow& row : rows) {
      std::optional<NodeLook> look = NodeForRow(row);
      // A row without a node (unknown exercise state) or whose key is
      // already in the tree (repeated UNITID, PARENT cycle) is passed over:
      // it can neither be opened nor be descended into again.
      if (!look || keys.contains(look->key)) {
        ++out.skippedRows;
        continue;
      }
      keys.insert(look->key);
      // The position is taken before the push. nodes[0] is the root, so the first child is at 1.
      const int pos = out.nodes.size();
      const bool unit = !look->exercise;
      out.nodes.push_back({*look, parentId});
      // Only units descend, so exercises are leaves. The descent runs before the checks below, so
      // a unit's descendants are placed and checked first.
      if (unit) addChildren(row.unitId);
      // The first node to finish is the first leaf in depth-first order, and a unit with no
      // children counts too. Example: root, unit A, exercise B under A: B finishes first, at
      // position 2.
      if (out.firstLeafPos < 0) out.firstLeafPos = pos;
      if (saved.isEmpty()) saved = row.unitId;
      // The prefix is stripped, so a saved "QUIZ_12" and a saved "12" both match row 12. If a unit
      // and an exercise share that UNITID, the later one sets openPos.
      QString bare = saved;
      bare.remove(kQuizPrefix);
      if (bare == row.unitId) {
        out.savedFound = true;
        out.openPos = pos;
      }
    }
  }
};

UnitRow RowFrom(const Recordset& rs) {
  UnitRow r;
  r.unitId = rs.Field("UNITID").trimmed();
  r.parent = rs.Field("PARENT").trimmed();
  r.text = rs.Field("TEXT").trimmed();
  r.teachnotes = rs.Field("teachnotes").trimmed();
  r.isExercise = rs.Field("isexercise").trimmed();
  r.visited = rs.Field("VISITED").trimmed();
  return r;
}

}  // namespace

// The root bypasses NodeForRow and gets no tag. Its key is placed first, so a child row naming the
// root's UNITID is skipped.
TreeBuild BuildUnitTree(const UnitRow& root, const ChildFetcher& children, const QString& savedKey) {
  Builder b{children, {}, {}, savedKey};
  NodeLook rootLook;
  rootLook.key = root.unitId;
  rootLook.text = root.text;
  rootLook.image = kImgRoot;
  b.out.nodes.push_back({rootLook, QString()});
  b.keys.insert(root.unitId);
  b.addChildren(root.unitId);
  b.out.savedKeyAfter = b.saved;
  return b.out;
}

std::optional<UnitRow> ReadRootRow(const QString& conn) {
  // The root is the first row, in UNITID order, whose UNITID ends in "0001". A failed query or no
  // such row gives nullopt.
  Recordset rs = Recordset::Open(conn, QStringLiteral("select * from unittree where unitid like ? order by UNITID"),
                                 {QStringLiteral("%0001")});
  if (!rs.ok() || rs.EOF_()) return std::nullopt;
  return RowFrom(rs);
}

ChildFetcher CourseDbChildren(const QString& conn) {
  // conn is captured by value, so the fetcher outlives the caller's string. A failed query yields
  // an empty list, and that unit shows no children.
  return [conn](const QString& parentId) {
    QVector<UnitRow> rows;
    Recordset rs = Recordset::Open(conn, QStringLiteral("select * from unittree where PARENT = ? order by UNITID"),
                                   {parentId});
    for (; rs.ok() && !rs.EOF_(); rs.MoveNext()) rows.push_back(RowFrom(rs));
    return rows;
  };
}

QString ReadNodeSet(const QString& path) {
  QStringList lines;
  // A read failure or an empty file gives "".
  if (!ReadTextLines(path, &lines, FileLimit(FileId::LastNode)) || lines.isEmpty()) return QString();
  // The quoted-field read: text between the first pair of double quotes,
  // or, unquoted, the text up to the first comma.
  const QString line = lines.first().trimmed();
  if (line.startsWith('"')) {
    const int end = line.indexOf('"', 1);
    // E.g. "QUIZ_7",x gives QUIZ_7. An unclosed quote takes the rest of the line. Quoted text is
    // not trimmed.
    return end < 0 ? line.mid(1) : line.mid(1, end - 1);
  }
  const int comma = line.indexOf(',');
  // E.g. 7, x gives 7.
  return (comma < 0 ? line : line.left(comma)).trimmed();
}

bool WriteNodeSet(const QString& path, const QString& key) {
  // Written at every node opened, while the learner waits; losing it
  // costs only the node the next start opens.
  return WriteTextLines(path, {QLatin1Char('"') + key + QLatin1Char('"')}, false, DiskSync::Unsynced);
}

QString StatusLineText(const QString& path, int total, int done) {
  QString tail;
  if (total < 1) {
    tail = QStringLiteral("請選擇一個單元");
  } else {
    // The counts use the default locale, so a large count may get group separators, e.g. 1,234.
    const QLocale loc;
    tail = QStringLiteral("題數共 ") + loc.toString(total) + QStringLiteral(" 題，") + QStringLiteral("已完成 ") +
           loc.toString(done) + QStringLiteral(" 題。");
  }
  return path + QStringLiteral("：") + tail;
}

bool IsSafePageName(const QString& tag) {
  if (tag.isEmpty()) return false;
  // Any "..", even inside a name such as a..b, is refused, and so is a NUL character.
  return !tag.contains('/') && !tag.contains('\\') && !tag.contains(QLatin1String("..")) && !tag.contains(QChar(0));
}
