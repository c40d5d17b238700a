#pragma once
// The updater's start: its command line, the product table and the one
// download job, plus its small file helpers.
#include <QString>
#include <QtGlobal>

// Used when the command line names no host; the demo service's address.
inline constexpr const char* kDefaultUpdateServerURL = "http://127.0.0.1:18080/";

struct Product {
  QString code;         // "lxr"
  QString name;         // display name, "Lexorin"
  QString productCode;  // installer product code; empty for the engine
};

// The product table row for a three-letter code; name and code stay empty
// for a code that is not in the table.
Product LookUpProduct(const QString& code);

struct UpdaterStart {
  bool run = false;       // false: nothing to do, the process ends
  QString serverURL;      // gsServerURL
  QString cmdMode;        // gsCmdMode, the mode word
  QString productName;    // gsProductName
  QString productCode;    // gsProductCode
  QString title;          // window title, name & "線上更新"
  QString downloadURL;    // gsDownloadURL; empty when the mode has no job
  QString downloadFile;   // gsDownloadFile
};

// Builds the start from the command-line words (argv[1], argv[2] as they
// come, or one line split on runs of blanks). tmpPath is gsTmpPath. A mode
// word other than "<code>_updater" or "<code>_reinstaller" for a code of
// the product table is refused: run stays false (cmdMode says what came).
UpdaterStart ParseUpdaterCommandLine(const QStringList& words, const QString& tmpPath);
QStringList SplitCommandLine(const QString& line);

// Seconds since 2006/01/01 00:00:00 local time, then a five-digit run
// counter (1 to 12799, then 1 again). The clock comes from Clock().
QString GetUniqueNo();
void ResetUniqueNoCounter();  // tests: a new run

// Size of a file in bytes (64-bit, so a large package is not cut short);
// -1 when the file cannot be read.
qint64 GetFileSize(const QString& path);
