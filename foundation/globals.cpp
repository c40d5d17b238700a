/*
 * Holds the storage behind globals.h, each variable starting empty, false or zero.
 * ShareServersWithBrowser passes the two server sources from serverconfig.h to the page-server
 * layer. ResetGlobalsForTest writes the start values back, so one test does not see another's
 * state.
 */
#include "foundation/globals.h"

#include "foundation/serverconfig.h"
#include "platform/pageservers.h"

QString gsSoftCode, gsAppFolder, gsApp, gsEdition;
QString gsMainServerURL, gsDefaultServerURL, gsClassServerURL, gsOrgServerURL, gsUpdateHost, gsWebURL,
    gsWebEngineServer, gsWebEngineURL;
QString gsTmpPath, gsBasicDir, gsEnginePath, gsSetupSetFile, gsRegistrySetFile, gsBuildTag;
QString gsCourseId, gsPno, gsPassword, gsFromPno;
QString gsConnCourse, gsConnUser, gsConnErr;
QString gsMsgBoxReturn;
bool gbLoading = false, gbNewsChecked = false, gbDialogDone = false, gbDialogOK = false, gbMainLoaded = false;
QString gsCourseName, gsCourseTitle, gsScheduleType;
int giScheduleDays = 0;
QDateTime gdScheduleStart, gdScheduleEnd, gdScheduleNewEnd;
QString gsExtendEndDate;
bool gbProgressDirty = false, gbRightAreaStyle = false, gbSilentSync = false, gbSentenceOpen = false,
     gbSearchOpen = false, gbErrSentenceOpen = false;
QString gsNowNodeKey, gsNowUnitId;
int giNowQuizCount = 0, giNowQuizNo = 0;
// Brace initialisation zeroes all 21 slots, indices 0 to 20.
std::array<short, 21> giQuizHistory{};
int giQuizHistoryCount = 0, giQuizHistoryPos = 0, giNowUseSGroup = 0, giQuizHintIndex = 0;
QString gsInstalledCourseIds, gsOrgName;
QString gsCourseRootId, gsSavedNodeKey, gsNowNodeText, gsNowNodeTag;
bool gbSavedNodeFound = false;
int giLastOpenQuizNo = 0;
QString gsSelectCourseId;
bool gbReloadDone = false;
QString gsEngineVersion;

void ShareServersWithBrowser() {
  // Known and configured servers are registered separately, through two setters.
  SetPageServerSource(&KnownServerUrls);
  SetConfiguredServerSource(&ConfiguredServerUrls);
}

void ResetGlobalsForTest() {
  // Pointers to the variables let one loop per type clear them. A variable added to this file must
  // also be added to a list here or to the resets below, or it keeps the value a previous test
  // left.
  for (QString* s : {&gsSoftCode, &gsAppFolder, &gsApp, &gsEdition, &gsMainServerURL, &gsDefaultServerURL,
                     &gsClassServerURL, &gsOrgServerURL, &gsUpdateHost, &gsWebURL, &gsWebEngineServer,
                     &gsWebEngineURL, &gsTmpPath, &gsBasicDir, &gsEnginePath, &gsSetupSetFile, &gsRegistrySetFile,
                     &gsBuildTag, &gsCourseId, &gsPno, &gsPassword, &gsFromPno, &gsConnCourse, &gsConnUser,
                     &gsConnErr, &gsMsgBoxReturn, &gsCourseName, &gsCourseTitle, &gsScheduleType,
                     &gsExtendEndDate, &gsNowNodeKey, &gsNowUnitId, &gsInstalledCourseIds, &gsOrgName, &gsEngineVersion})
    s->clear();
  for (bool* b : {&gbLoading, &gbNewsChecked, &gbDialogDone, &gbDialogOK, &gbMainLoaded, &gbProgressDirty,
                  &gbRightAreaStyle, &gbSilentSync, &gbSentenceOpen, &gbSearchOpen, &gbErrSentenceOpen})
    *b = false;
  for (int* i : {&giScheduleDays, &giNowQuizCount, &giNowQuizNo, &giQuizHistoryCount, &giQuizHistoryPos,
                 &giNowUseSGroup, &giQuizHintIndex})
    *i = 0;
  // A default QDateTime is null, which matches how the three times start.
  gdScheduleStart = gdScheduleEnd = gdScheduleNewEnd = QDateTime();
  // Zeroes the 21 history entries, as the brace initialiser above does.
  giQuizHistory.fill(0);
  // The unit tree and course-loading variables are reset one by one after the loops; they belong
  // to the same start state.
  gsCourseRootId.clear();
  gsSavedNodeKey.clear();
  gsNowNodeText.clear();
  gsNowNodeTag.clear();
  gbSavedNodeFound = false;
  giLastOpenQuizNo = 0;
  gsSelectCourseId.clear();
  gbReloadDone = false;
}
