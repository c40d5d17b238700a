#pragma once
// A small course database for the exercise tests, with the course tables
// the exercise reads, and the path of the built demo course.
#include "foundation/globals.h"
#include "platform/db.h"
#include "platform/files.h"
#include "tests/support/testenv.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace fixture {

inline const char* kSchema = R"(
CREATE TABLE writ_ans (qcode TEXT COLLATE NOCASE, answer TEXT COLLATE NOCASE, sgroup TEXT COLLATE NOCASE);
CREATE TABLE ansequal (qcode TEXT COLLATE NOCASE, w_order INTEGER, word TEXT COLLATE NOCASE, equal TEXT COLLATE NOCASE);
CREATE TABLE writhint (qcode TEXT COLLATE NOCASE, priority INTEGER, ptn_part TEXT COLLATE NOCASE,
  sgroup TEXT COLLATE NOCASE, show_order INTEGER, wgroup TEXT COLLATE NOCASE, hintlast TEXT COLLATE NOCASE,
  hint1 TEXT COLLATE NOCASE, hint2 TEXT COLLATE NOCASE);
CREATE TABLE chkuplowerr (word TEXT COLLATE NOCASE, errcode TEXT COLLATE NOCASE);
)";

// A work root with an empty course database as gsConnCourse.
class Course {
 public:
  Course() {
    path_ = root_.path() + "/Lexorin/TEST/Lexorin.mdb";
    MakeFolder(root_.path() + "/Lexorin/TEST");
    auto db = Database::Create(path_);
    EXPECT_TRUE(db && db->execScript(kSchema));
    gsConnCourse = path_;
  }
  void exec(const QString& sql, const SqlParams& p = {}) {
    auto db = Database::Open(path_);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(sql, p)) << db->lastError().toStdString();
  }
  void answer(const QString& q, const QString& ans, const QString& grp = "A") {
    exec("insert into writ_ans values (?, ?, ?)", {q, ans, grp});
  }
  void equal(const QString& q, int order, const QString& w, const QString& e) {
    exec("insert into ansequal values (?, ?, ?, ?)", {q, order, w, e});
  }
  void hint(const QString& q, int priority, const QString& grp, int order, const QString& caption,
            const QString& part, const QString& last, const QString& h1 = {}, const QString& h2 = {}) {
    exec("insert into writhint values (?, ?, ?, ?, ?, ?, ?, ?, ?)", {q, priority, part, grp, order, caption, last, h1, h2});
  }
  void capital(const QString& word, const QString& code) { exec("insert into chkuplowerr values (?, ?)", {word, code}); }
  QString root() const { return root_.path(); }

 private:
  testenv::WorkRoot root_;
  QString path_;
};

// The demo course database as the course tool built it, copied into a work
// root so nothing writes into the build.
class DemoCourse {
 public:
  DemoCourse() {
    const QString built = QStringLiteral(LEXORIN_COURSE_BUILD_DIR "/ENG101/ENG101/Lexorin.mdb");
    ok_ = FileExists(built);
    path_ = root_.path() + "/Lexorin/ENG101/Lexorin.mdb";
    MakeFolder(root_.path() + "/Lexorin/ENG101");
    ok_ = ok_ && QFile::copy(built, path_);
    QFile(path_).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    gsConnCourse = path_;
  }
  bool ok() const { return ok_; }
  QString root() const { return root_.path(); }

 private:
  testenv::WorkRoot root_;
  QString path_;
  bool ok_ = false;
};

}  // namespace fixture
