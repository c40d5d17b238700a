#pragma once
// Fitting a text to the message window's text box, whose size is fixed by
// the window's picture.
#include <QFontMetrics>
#include <QString>

// The lines the message window shows below its title: a sixth would run
// into the bar above the buttons.
inline constexpr int kMessageLines = 5;

// True when text, wrapped at width as a label wraps it, takes at most
// `lines` lines of fm and no line is wider than width.
bool TextFits(const QString& text, const QFontMetrics& fm, int width, int lines);

// The text as such a box shows it whole. A text that does not fit has its
// longest path (from a "/" at the start of a line or after a blank or a
// colon to the end of that line) shortened: the folders after the first
// are left out from the front, shown as "…", until it fits, so the path
// keeps where it starts and its last names, and every other word stays.
// Where a name is too wide for any line, the path gets invisible break
// chances (U+200B after "/", "." and "-") so it may run over two lines,
// whole if it then fits, else shortened as above. The text is returned
// unchanged when it fits or holds no path.
QString FitPaths(const QString& text, const QFontMetrics& fm, int width, int lines);
