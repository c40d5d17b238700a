#pragma once
// The error-record overview page: the learner's recorded mistakes grouped
// by the grammar engine's error types, each type a folding entry with one
// line per error code and its count. A click on a code line marks it and
// asks the main window for that code's sentences ("cmd:errcode:<code>").
#include <QString>

namespace errorrecords {

struct OverviewPage {
  QString html;
  int codeLines = 0;  // code lines written; 0 gives the "no records" introduction
  bool ok = true;     // false when a database could not be read
};

// Builds the page from the error list (errtype, errmain on connErr) and
// the learner's errsentence rows (connUser). imageFolder holds ui/ with
// folder-off.gif, folder-on.gif and flash-err.gif.
OverviewPage BuildOverviewPage(const QString& connErr, const QString& connUser, const QString& imageFolder);

// "abc" as a LIKE prefix pattern "abc%" in which "%", "_" and "\" of the
// text match only themselves (the statement says ESCAPE '\').
QString LikePrefix(const QString& text);

}  // namespace errorrecords
