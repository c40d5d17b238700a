#pragma once
// Commands of the main window whose windows or pages are built elsewhere.
// The code that builds such a window sets its hook once (one assignment,
// for example in its Register...Forms function); while a hook is unset
// its toolbar button, info tab or menu item does nothing.
#include <functional>

struct MainWindowHooks {
  // Button 2: frmSearch, modeless.
  std::function<void()> showSearch;
  // Button 6: frmAnswer, modeless. The main window is disabled with every
  // button before; the viewer enables them when it closes. Return false
  // when the viewer could not open: the window and buttons come back.
  std::function<bool()> showAnswer;
  // Button 7: frmSentence, modeless.
  std::function<void()> showSentence;
  // Button 9: frmFeedback, modal (returns when it has closed). Called
  // after CloseOtherUpForm, only when an analysis has been recorded.
  std::function<void()> showFeedback;
  // Setup menu "進度計劃": frmSchedule, modeless (after CloseOtherUpForm).
  std::function<void()> showSchedule;
  // File menu "匯入其他帳號資料": the import login and the sync from
  // that account.
  std::function<void()> mnuImportSync;
};

MainWindowHooks& MainHooks();
