// frmMain: the exercise set-up a node click starts. The exercise subsystem
// owns this file and fills it in (hint panel, accepted-sentence set).
#include "mainwindow/frmMain.h"

void frmMain::StartExerciseSetUp() {}
