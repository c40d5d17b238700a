#include "mainwindow/frmMain.h"

#include "foundation/appforms.h"
#include "foundation/globals.h"
#include "platform/trace.h"

#include <QLabel>
#include <QVBoxLayout>

frmMain::frmMain() : Form(nullptr, Qt::Window) {
  setWindowTitle(QStringLiteral("Lexorin"));
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel(QStringLiteral("Lexorin"), this));
  resize(1024, 700);
}

void frmMain::Form_Load() { gbMainLoaded = true; }

void RegisterMainWindowForms() {
  auto& forms = RegisteredForms();
  forms.showMain = [] {
    frmMain* f = frmMainInstance::Get();
    f->show();
    f->activateWindow();
    Trace("frmMain visible");
  };
  forms.activateMain = [] {
    if (frmMainInstance::IsLoaded()) frmMainInstance::Peek()->activateWindow();
  };
  forms.mainWidget = []() -> QWidget* { return frmMainInstance::Peek(); };
}
