#pragma once
#include "platform/db.h"

#include <QString>

// Connection strings of the three databases and the count routine.

// The system's platform id, major and minor version joined by ".".
// On Linux the platform id is "0", so it never names the one Windows
// version that needs the ODBC form.
QString GetWindowsVersion();
// Sets gsConnErr, gsConnCourse and gsConnUser from the current folders.
void SetConnStrings();
// First column of the first row of sSql as a 16-bit integer; 0 on any
// failure (missing file, bad statement, value out of range).
short GetSqlCount(const QString& sSql, const QString& sConn, const SqlParams& params = {});
