#pragma once
// The program's shared run-time state: process-wide variables, created
// empty / false / 0, written first by start-up and read everywhere. Only
// the GUI thread touches them.
#include <QDateTime>
#include <QString>
#include <array>

// Product and edition
extern QString gsSoftCode;     // "lxr"
extern QString gsAppFolder;    // "Lexorin": work-folder name
extern QString gsApp;          // empty, never changed
extern QString gsEdition;      // "LXR" or "LXC" (any other word: neither)

// Servers (base URLs end in "/"; gsUpdateHost is a bare host)
extern QString gsMainServerURL;
extern QString gsDefaultServerURL;
extern QString gsClassServerURL;
extern QString gsOrgServerURL;
extern QString gsUpdateHost;
extern QString gsWebURL;
extern QString gsWebEngineServer;
extern QString gsWebEngineURL;

// Folders and settings files (native paths)
extern QString gsTmpPath;          // work root, without trailing "/"
extern QString gsBasicDir;         // "basic"
extern QString gsEnginePath;       // gsTmpPath + "/synteq/" (trailing "/")
extern QString gsSetupSetFile;     // gsTmpPath + "/Lexorin/setup.set"
extern QString gsRegistrySetFile;  // gsEnginePath + "registry.set"
extern QString gsBuildTag;         // "beta"
// The checker program's version, read when the start installs the engine
// (the start then removes the program file, so it cannot be read later).
extern QString gsEngineVersion;

// Course and account
extern QString gsCourseId;
extern QString gsPno;
extern QString gsPassword;
extern QString gsFromPno;

// Database connection strings
extern QString gsConnCourse;
extern QString gsConnUser;
extern QString gsConnErr;

// Message box answer and start-up / dialog flags
extern QString gsMsgBoxReturn;
extern bool gbLoading;
extern bool gbNewsChecked;
extern bool gbDialogDone;
extern bool gbDialogOK;
extern bool gbMainLoaded;

// Course and plan state
extern QString gsCourseName;
extern QString gsCourseTitle;
extern QString gsScheduleType;
extern int giScheduleDays;
extern QDateTime gdScheduleStart;
extern QDateTime gdScheduleEnd;
extern QDateTime gdScheduleNewEnd;
extern QString gsExtendEndDate;

// Window and refresh flags
extern bool gbProgressDirty;
extern bool gbRightAreaStyle;
extern bool gbSilentSync;
extern bool gbSentenceOpen;
extern bool gbSearchOpen;
extern bool gbErrSentenceOpen;

// Exercise state
extern QString gsNowNodeKey;
extern QString gsNowUnitId;
extern int giNowQuizCount;
extern int giNowQuizNo;
extern std::array<short, 21> giQuizHistory;  // indices 0 to 20
extern int giQuizHistoryCount;
extern int giQuizHistoryPos;
extern int giNowUseSGroup;
extern int giQuizHintIndex;

// Unit tree state (the open course's tree and the node opened last)
extern QString gsCourseRootId;   // UNITID of the course's root row
extern QString gsSavedNodeKey;   // key read from node.set
extern bool gbSavedNodeFound;    // the saved node was met while filling
extern int giLastOpenQuizNo;     // tree index of the node opened last
extern QString gsNowNodeText;
extern QString gsNowNodeTag;

// Course list and organisation
extern QString gsInstalledCourseIds;
extern QString gsOrgName;

// Course loading and sync
extern QString gsSelectCourseId;  // the course chosen for loading
extern bool gbReloadDone;         // the course reload after a sync has finished

// Puts every variable back to its empty start state (tests use this).
void ResetGlobalsForTest();

// Names the program's servers (serverconfig.h: KnownServerUrls,
// ConfiguredServerUrls) to the browser layer (platform/pageservers.h):
// the panes show pages of these servers only. Every program that shows
// pages calls it at the top of main, before PrepareBrowser.
void ShareServersWithBrowser();
