#pragma once
#include "foundation/requests.h"

#include <QString>
#include <QStringList>

// The server's view of a course and of the learner's records of it.

// p_getcourse.asp: the reply, or kConnectFailed when offline.
QString GetCourseInfo(const QString& sCourseId);
// p_all_getcoursever.asp: the server's version of the course, or
// kConnectFailed.
QString GetCourseVersion(const QString& sCourseId);

// "<work folder>/<id>/<id>.ver": the course version last accepted here.
QString CourseVersionFile(const QString& courseId);

// A version reply that names no version: no connection, an "ERR..." reply
// or nothing at all. Such a reply is never recorded or compared.
bool IsVersionUnavailable(const QString& reply);

// A version reply as the version file holds it: the first line, trimmed,
// with characters Big5 cannot hold as the file stores them.
QString NormaliseCourseVersion(const QString& reply);

// The version a version file names (normalised as above); empty when the
// file is missing or empty. *damaged: the file holds what no version file
// holds (not a small regular file, control characters, more than one
// line, an overlong line, bytes that are not Big5, a line without the
// CR LF it is written with); it then names none.
QString ReadCourseVersionFile(const QString& path, bool* damaged);

// Compares the server's course version with the version file. The first
// check records the server's version; a different version shows message
// "2974" and gives false. When the server cannot tell its version, the
// check passes (the stored version stands) so the course can be studied
// offline, and nothing is written.
bool CheckCourseVersion(const QString& vCourseId);

// The distinct items of a progress reply ("U1:3,U2:2") in their order;
// items are trimmed and empty ones dropped.
QStringList ProgressItems(const QString& reply);
// True when every local unit (unitid, visited) that the list names has
// exactly that state in the list. Items are compared whole, so "U1" is
// never found inside "U10:3"; units the list does not name are not
// compared.
bool ProgressAgrees(const QStringList& items, const QList<QPair<QString, QString>>& localUnits);
// The progress request URL: the base (ending in "/") followed by
// "/p_all_getprogress.asp?" and the query, values percent-encoded.
QString ProgressRequestUrl();
// Compares the server's progress of the open course with its unit states.
// An empty reply names no unit and counts as synced. When the server or
// the course database cannot be read, *failed (when given) is set and the
// result is true: nothing can be compared, and a sync could not run.
bool IsProgressSynced(bool* failed = nullptr);

// p_all_proc_reset.asp with tp = sType ("error", "sentence", "progress").
QString ResetProgressOnServer(const QString& sType, const QString& sPno, const QString& sCourseId);
// p_all_setmemo.asp: sAct "PUT" stores sMemo, "GET" fetches the memo.
QString SetMemoOnServer(const QString& sAct, const QString& sMemo, const QString& sPno, const QString& sCourseId);
// Their pages and fields, for the same requests sent later from the upload
// queue.
inline const QString kResetPage = QStringLiteral("p_all_proc_reset.asp");
inline const QString kMemoPage = QStringLiteral("p_all_setmemo.asp");
FormFields ResetFields(const QString& sType, const QString& sPno, const QString& sCourseId);
FormFields MemoFields(const QString& sAct, const QString& sMemo, const QString& sPno, const QString& sCourseId);
// p_getsetwork.asp: the work an organisation set for the account sRegId.
QString GetSetWork(const QString& sCourseId, const QString& sRegId);

// The course display name: line 2 of "<work folder>/<vName>.ies"; empty
// when the file is missing.
QString ReadIesFile(const QString& vName);
