#pragma once
#include <QString>

// The fixed texts of the message window, looked up by message id. Ids are
// compared exactly (letter case counts); an id without an entry gives the
// empty text. Texts that carry a value from the shared state read it at
// the moment of the call.

// Text of a question or notice shown with MessageBox.
QString MessageText(const QString& id);
// Text of a wait notice shown with ProgressMsgBox (its own table: the same
// id may mean something else here).
QString ProgressText(const QString& id);
// Title of a message box by caption id; empty for an unknown id.
QString MessageCaption(const QString& captionId);
// Title of a progress notice: "0" gives the processing title, else empty.
QString ProgressCaption(const QString& captionId);

// Short texts sit one line lower: a CR LF goes in front of a text with
// fewer than minChars characters (26 for message boxes, 30 for notices).
QString WithLeadingBreak(const QString& text, int minChars);
constexpr int kMessageBreakBelow = 26;
constexpr int kProgressBreakBelow = 30;
