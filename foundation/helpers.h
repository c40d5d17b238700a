#pragma once
// Small shared routines: word tests in sentences, engine error codes, HTML
// page frames, record numbers, date text, key filters, Big5 text files,
// file versions, window centring, the desktop browser and process control.
#include "platform/files.h"    // FileExists, FolderExists
#include "platform/process.h"  // KillApp(sName): count of processes ended, non-zero when any matched

#include <QDate>
#include <QDateTime>
#include <QString>

class QWidget;

// --- Sentences -----------------------------------------------------------

// True when sWord stands in sText at the 1-based position iPos (exact
// comparison) as a whole word: nothing but a word-end character (or the
// start of the text) before it, and a word-end character (or the end of
// the text) after it. Word ends: blank , ; ? . !
bool IsWordAt(const QString& sText, int iPos, const QString& sWord);
// True for the characters that end a word for IsWordAt.
bool IsWordEndChar(QChar c);
// The first iPos - 1 characters, sNew, then sText from iPos + len(sOld).
// Does not check that sOld stands there.
QString ReplaceAt(const QString& sText, int iPos, const QString& sOld, const QString& sNew);
// Engine error code of a result text: "!" removed, cut at the first "#",
// trimmed, first six characters.
QString GetEngineErrCode(const QString& sResult);

// --- Pages and text ------------------------------------------------------

// sPart "HEADER": page head with a body style of background sBgColor
// (#BBD1FF when empty), no <body> element; "FOOTER": "</body></html>";
// anything else: empty. Lines end with CR LF.
QString GetHtmlHeadFoot(const QString& sPart, const QString& sBgColor = QString());
// Year, month and day without leading zeros joined by sSep ("2013/5/3").
QString DateToStr(const QDate& dDate, const QString& sSep);
QString DateToStr(const QDateTime& dDate, const QString& sSep);
// A record number: seconds from 2006/01/01 00:00:00 local time to now,
// followed by five digits ("00001".."99999"). Within one process no two
// calls return the same number (see helpers.cpp).
QString GetUniqueNo();
// The same, for a given moment (tests and callers that hold a time).
QString GetUniqueNoAt(const QDateTime& now);

// --- Key filters (return the key code to keep, 0 to swallow) ------------

// Enter, Backspace, digits, Ctrl+V; "-" and blank only when bAllowSpace;
// letters upper-/lower-cased for sCase "UPPER"/"LOWER".
int FilterKeyCase(int iKeyAscii, const QString& sCase, bool bAllowSpace);
// As FilterKeyCase, but "-", "." and "_" always pass; blank only when
// bAllowSpace.
int FilterKeyAccount(int iKeyAscii, const QString& sCase, bool bAllowSpace);
// Key-down codes the answer box accepts; others (arrows up/down, Tab,
// Escape, function keys) give 0.
int IsInputKeyCode(int KeyCode);
bool IsValidEmail(const QString& sEmail);

// --- Files ---------------------------------------------------------------

// Whole Big5 text file without its first two bytes (such files start with
// CR LF); empty when the file cannot be read. No line-end conversion.
QString ReadBig5File(const QString& sFile);
QString ReadBig5File2(const QString& sFile);
// Writes sText as Big5, replacing the file (atomically). False on failure.
bool WriteBig5File(const QString& sFile, const QString& sText);
// "major.minor.build.revision" of the version stamp our build embeds;
// empty when the file has none or does not exist.
QString GetFileVersion(const QString& sFile);

// --- Windows, browser, processes ----------------------------------------

// Centres the window on the primary screen.
void CenterForm(QWidget* frm);
// Opens sUrl in the desktop browser; every failure is ignored.
void OpenUrlInIE(const QString& sUrl);
// Ends one process. A signal carries no exit code, so exitCode is only
// accepted for the callers' sake.
bool KillProcess(long long pid, int exitCode);
