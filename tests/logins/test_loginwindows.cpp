// The organisation login and the import on the stand-in, in process.
#include "dialogs/frmImportLogin.h"
#include "dialogs/frmLXCLogin.h"
#include "dialogs/loginbox.h"
#include "dialogs/orglogin.h"
#include "foundation/globals.h"
#include "platform/pump.h"
#include "service/records.h"
#include "tests/support/demowindow.h"
#include "tests/support/testenv.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A window whose own unattended-run answer (cancel at once) is not armed:
// AUTOANSWER is off while it loads, on again for the message boxes.
template <class Instance>
auto* LoadQuietly() {
  // The saved value is put back once the window is shown; if it was unset or empty, "OK" is set
  // instead, so message boxes raised later still get an answer.
  const QByteArray answer = qgetenv("LEXORIN_AUTOANSWER");
  qunsetenv("LEXORIN_AUTOANSWER");
  // Get() runs while the variable is absent, so loading the window does not trigger its own
  // cancel-at-once answer.
  auto* f = Instance::Get();
  f->show();
  qputenv("LEXORIN_AUTOANSWER", answer.isEmpty() ? QByteArray("OK") : answer);
  return f;
}

class OrgLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.pointServersAt(svc_.baseUrl());
    gsOrgServerURL = svc_.baseUrl() + "org/";
    gsMainServerURL = svc_.baseUrl();
    gsUpdateHost = "127.0.0.1";
    gsOrgName.clear();
    qputenv("LEXORIN_AUTOANSWER", "OK");
    // Clearing the flags keeps a WaitUntil on gbDialogDone from passing on an earlier test's
    // result.
    gbDialogDone = gbDialogOK = false;
  }
  void TearDown() override {
    // Tests may already have unloaded the window themselves, so it is unloaded only if still
    // loaded; DoEvents lets queued deletions finish before the next test.
    if (frmLXCLoginInstance::IsLoaded()) frmLXCLoginInstance::Unload();
    DoEvents();
    qunsetenv("LEXORIN_AUTOANSWER");
  }
  frmLXCLogin* Open(const QString& login, const QString& password) {
    // Reset here as well because one test opens the window twice.
    gbDialogDone = gbDialogOK = false;
    frmLXCLogin* f = LoadQuietly<frmLXCLoginInstance>();
    f->txtLogin->setText(login);
    // setText alone does not mark the login as edited; calling onEdited does, which loginEdited()
    // reports and which makes the click run the pending server lookup first.
    f->txtLogin->onEdited();  // as typing does
    f->txtPassword->setText(password);
    return f;
  }
  QString School() { return QStringLiteral("127.0.0.1:%1/school").arg(svc_->port()); }

  testenv::WorkRoot root_;
  testenv::LocalService svc_;
};

TEST_F(OrgLogin, LookupThenLoginMovesTheServersAndKeepsTheFile) {
  // The padded password " demo " must arrive as "demo" in gsPassword, so the login trims it; the
  // stored file keeps only server and login.
  frmLXCLogin* f = Open("stu01", " demo ");
  f->picButtons_Click(0);  // the pending lookup runs first
  ASSERT_TRUE(WaitUntil([] { return gbDialogDone; }, 5000));
  EXPECT_TRUE(gbDialogOK);
  EXPECT_EQ(gsMainServerURL, "http://" + School() + "/");
  EXPECT_EQ(gsUpdateHost, School() + "/update");
  EXPECT_EQ(gsOrgName, QString::fromUtf8("示範中學"));
  EXPECT_EQ(gsPno, "stu01");
  EXPECT_EQ(gsPassword, "demo");
  const orglogin::OrgCert cert = orglogin::ReadOrgCert();
  EXPECT_EQ(cert.server, School());
  EXPECT_EQ(cert.login, "stu01");
}

TEST_F(OrgLogin, FailingRootIsRetriedUnderServerside) {
  // With the root connection page failing, the login is tried again under "/serverside/", and both
  // the main server and the update host move there.
  svc_->setFault("school/p_getconn.asp", {service::FaultMode::Error, 0});
  frmLXCLogin* f = Open("stu01", "demo");
  f->picButtons_Click(0);
  ASSERT_TRUE(WaitUntil([] { return gbDialogDone; }, 5000));
  EXPECT_TRUE(gbDialogOK);
  EXPECT_EQ(gsMainServerURL, "http://" + School() + "/serverside/");
  EXPECT_EQ(gsUpdateHost, School() + "/serverside/update");
}

TEST_F(OrgLogin, RefusalsKeepTheWindowAndTheServers) {
  struct Case {
    const char* login;
    const char* password;
  };
  // A wrong password, an unknown login (its lookup fails, so the server
  // is missing), and an organisation server that cannot be reached.
  for (const Case& c : {Case{"stu01", "nope"}, Case{"nobody", "x"}}) {
    SCOPED_TRACE(c.login);
    frmLXCLogin* f = Open(c.login, c.password);
    f->picButtons_Click(0);
    DoEvents();
    EXPECT_FALSE(gbDialogDone);
    EXPECT_EQ(gsMainServerURL, svc_.baseUrl());
    EXPECT_EQ(gsUpdateHost, "127.0.0.1");
    // A refused login must leave the window at a visible position, not at a large negative x.
    EXPECT_GE(f->x(), -100) << "the window came back from off the screen";
    frmLXCLoginInstance::Unload();
    DoEvents();
  }
  // Every request fails, so the lookup on leaving the login field cannot get a server and the
  // label starts with '*'; clicking then must not close the window.
  svc_->setFault("*", {service::FaultMode::Error, 0});
  frmLXCLogin* f = Open("stu01", "demo");
  EXPECT_TRUE(f->loginEdited());
  f->txtLogin_LostFocus();
  EXPECT_TRUE(f->lblACServer->text().startsWith(u'*'));
  f->picButtons_Click(0);
  EXPECT_FALSE(gbDialogDone);
  EXPECT_EQ(gsMainServerURL, svc_.baseUrl());
}

TEST_F(OrgLogin, AServerStillUnknownIsLookedUpAgainAtLogin) {
  const QString trace = root_.traceToFile();
  svc_->setFault("org/p_server_get.asp", {service::FaultMode::Error, 0});
  frmLXCLogin* f = Open("stu01", "demo");
  f->txtLogin_LostFocus();
  EXPECT_TRUE(f->lblACServer->text().startsWith(u'*'));
  // Still away: the lookup's own message, not "no server manages it".
  f->txtPassword->onEnter();
  EXPECT_FALSE(gbDialogDone);
  const QString first = QString::fromUtf8(testenv::ReadFile(trace));
  // One 2984 box comes from the lookup on leaving the field and one from the lookup that Return
  // runs again; 29851, the message for an unmanaged login, never appears.
  EXPECT_EQ(first.count("msgbox 2984\n"), 2);
  EXPECT_FALSE(first.contains("msgbox 29851"));

  // Back: Return in the password box finds the server and logs in.
  svc_->clearFaults();
  f->txtPassword->onEnter();
  ASSERT_TRUE(WaitUntil([] { return gbDialogDone; }, 5000));
  EXPECT_TRUE(gbDialogOK);
  EXPECT_EQ(gsMainServerURL, "http://" + School() + "/");
  EXPECT_FALSE(QString::fromUtf8(testenv::ReadFile(trace)).contains("msgbox 29851"));
  // The fixture's TearDown clears only LEXORIN_AUTOANSWER, so this test removes LEXORIN_TRACE
  // itself.
  qunsetenv("LEXORIN_TRACE");
}

TEST_F(OrgLogin, FirstLoginSetsThePasswordAndAnyCloseCancels) {
  // The demo service treats stu02 as a first login, and the typed password becomes gsPassword.
  frmLXCLogin* f = Open("stu02", "newpw");
  f->picButtons_Click(0);
  ASSERT_TRUE(WaitUntil([] { return gbDialogDone; }, 5000));
  EXPECT_TRUE(gbDialogOK);
  EXPECT_EQ(gsPassword, "newpw");

  gbDialogDone = gbDialogOK = false;
  f = Open("stu01", "demo");
  // A close from the window manager ends the dialog like a cancel: gbDialogDone is set and
  // gbDialogOK stays false.
  f->close();  // a window-manager close
  ASSERT_TRUE(WaitUntil([] { return gbDialogDone; }, 5000));
  EXPECT_FALSE(gbDialogOK);
}

TEST_F(OrgLogin, StoredFileShowsServerAndLoginWithoutARequest) {
  // With the file written, loading fills the server label and the login, loginEdited() stays false
  // and no lookup is sent, which the empty service log shows.
  orglogin::WriteOrgCert({School(), "stu01"});
  svc_->clearLog();
  frmLXCLogin* f = LoadQuietly<frmLXCLoginInstance>();
  EXPECT_EQ(f->lblACServer->text(), School());
  EXPECT_EQ(f->txtLogin->text(), "stu01");
  EXPECT_FALSE(f->loginEdited());
  EXPECT_TRUE(svc_->log().isEmpty());
}

class ImportRecords : public DemoWindowTest {
 protected:
  void TearDown() override {
    // The import window is unloaded before the base TearDown runs.
    if (frmImportLoginInstance::IsLoaded()) frmImportLoginInstance::Unload();
    DoEvents();
    DemoWindowTest::TearDown();
  }
  frmImportLogin* Open(const QString& pno, const QString& login, const QString& password) {
    gbDialogDone = gbDialogOK = false;
    frmImportLogin* w = LoadQuietly<frmImportLoginInstance>();
    w->txtPno->setText(pno);
    w->txtLogin->setText(login);
    w->txtPassword->setText(password);
    return w;
  }
  // Counts the rows in the local UserSntn table, so the test can show that refused imports added
  // nothing.
  int LocalSentences() { return testenv::QueryRows(gsConnUser, "select * from UserSntn").size(); }
};

TEST_F(ImportRecords, RefusedLoginsChangeNothingAndAGoodOneBringsTheRecords) {
  gsFromPno.clear();
  const int before = LocalSentences();
  struct Case {
    const char *pno, *login, *password;
  };
  // An unknown account, a wrong password and a login that is not an e-mail address; "demo-02" is
  // normalised to "DEMO02".
  for (const Case& c : {Case{"DEMO09", "d02@demo.tw", "demo02"}, Case{"demo-02", "d02@demo.tw", "wrong"},
                        Case{"DEMO02", "d02demo", "demo02"}}) {
    SCOPED_TRACE(c.pno);
    frmImportLogin* w = Open(c.pno, c.login, c.password);
    w->picButtons_Click(0);
    DoEvents();
    EXPECT_FALSE(gbDialogDone);
    EXPECT_TRUE(w->isVisible()) << "the window comes back after a refusal";
    EXPECT_TRUE(gsFromPno.isEmpty());
    frmImportLoginInstance::Unload();
    DoEvents();
  }
  EXPECT_EQ(LocalSentences(), before);

  // The spaces around the login are trimmed, and the account comes back in gsFromPno as "DEMO02".
  frmImportLogin* w = Open("demo-02", " d02@demo.tw ", "demo02");
  w->picButtons_Click(0);
  ASSERT_TRUE(WaitUntil([] { return gbDialogDone; }, 5000));
  EXPECT_TRUE(gbDialogOK);
  EXPECT_EQ(gsFromPno, "DEMO02");
  // After the accepted import, a sync brings the account's sentence and error records into the
  // local tables, and the service counts at least two sentence records for demo01 in ENG101.
  ASSERT_TRUE(f_->SyncProcess(true));
  const QStringList rows = testenv::QueryRows(gsConnUser, "select sentence from UserSntn");
  EXPECT_TRUE(rows.contains("Mr. Wang is our English teacher.")) << rows.join(" / ").toStdString();
  EXPECT_GE(testenv::QueryRows(gsConnUser, "select * from errsentence").size(), 1);
  EXPECT_GE(service::SentenceRecordCount(*svc_, "demo01", "ENG101"), 2);
}

TEST_F(ImportRecords, AltOrMetaWithALetterTypesNothingInTheFields) {
  frmImportLogin* w = Open("", "", "");
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
  };
  // Only the unmodified D, O and 2 should be typed; the Alt and Meta presses are dropped.
  const Key keys[] = {{Qt::Key_D, Qt::NoModifier}, {Qt::Key_E, Qt::AltModifier}, {Qt::Key_M, Qt::MetaModifier},
                      {Qt::Key_O, Qt::NoModifier}, {Qt::Key_1, Qt::AltModifier}, {Qt::Key_2, Qt::NoModifier}};
  for (FilteredLineEdit* field : {w->txtPno, w->txtLogin}) {
    field->setFocus();
    for (const Key& k : keys) QTest::keyClick(field, k.key, k.mods);
  }
  EXPECT_EQ(w->txtPno->text(), "DO2");  // upper case, as the account field keeps it
  EXPECT_EQ(w->txtLogin->text(), "do2");
}

}  // namespace
