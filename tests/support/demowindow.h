#pragma once
// Window tests on a learner's computer: a work root with the built demo
// course ENG101 installed and named as the last course, the stand-in
// service, and the main window opened on it. The organisation edition is
// used so that filling the tree never asks for a plan. Link
// lexorin_mainwindow to use it.
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "mainwindow/frmMain.h"
#include "platform/pump.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

class DemoWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("LEXORIN_AUTOANSWER", "OK");
    trace_ = root_.traceToFile();
    root_.pointServersAt(svc_.baseUrl());
    gsEdition = "LXC";
    gsPno = "demo01";
    gsPassword = "demo";
    ASSERT_TRUE(root_.installBuiltCourse("ENG101")) << "demo course not built";
    SetFileValue(gsSetupSetFile, "W", "lastCourse", "ENG101");
    gbMainLoaded = false;
    gbLoading = false;
    f_ = frmMainInstance::Get();
    ASSERT_TRUE(gbMainLoaded);
    f_->engineTickMs = 100;
  }
  void TearDown() override {
    if (frmMainInstance::IsLoaded()) frmMainInstance::Unload();
    DoEvents();
    qunsetenv("LEXORIN_AUTOANSWER");
    qunsetenv("LEXORIN_TRACE");
  }
  QString Traced() const { return QString::fromUtf8(testenv::ReadFile(trace_)); }
  // Opens a node of the tree the way a click on it does.
  void Open(const QString& key) {
    QTreeWidgetItem* node = f_->NodeByKey(key);
    ASSERT_TRUE(node) << key.toStdString();
    f_->SelectNode(node);
    f_->treMain_NodeClick(node);
    DoEvents();
  }

  testenv::WorkRoot root_;
  testenv::LocalService svc_;
  QString trace_;
  frmMain* f_ = nullptr;
};
