#pragma once
#include <QHash>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>

// The program's browser pane: pages written from text or loaded from an
// address, a before-navigation handler that can cancel, and pseudo-
// addresses ("cmd:", "rem:") that turn links into program actions.
//
// Nothing a page does ever leaves the program: navigations to any scheme
// other than http, https, about, data, blob and the program's own page
// scheme are cancelled here, so they are never handed to the desktop. What
// a page may move to follows the pane policy (panepolicy.h). Every request
// of every page, frame and worker passes one gate on the browser profile
// (requestgate.h): local pages are read only through the program's own
// scheme (pagescheme.h), file: is closed to pages, and remote pages reach
// only the maker's servers. What is no request (shared workers,
// WebTransport, WebRTC's UDP, name lookups) is switched off in the browser
// itself (engineflags.h). No page ever opens a window.
//
// As a second line, RTCPeerConnection and its relatives are removed from
// every script world of every page and frame before the page's own scripts
// run.
//
// "cmd:" and "rem:" addresses act only when the learner clicked a link to
// them, or when the click's own handler moved the page there; one a script
// reaches any other way (a timer, a script's click, a redirect) is dropped
// and traced. The handler gets a clicked link as the page wrote it ("CMD:x"
// stays in capitals), percent-decoded; a move by the click's handler as the
// browser parsed it, decoded.

class BrowserPane;

// Readies the browser for the program's panes, before the application
// object is made: registers the program's page scheme and puts its
// switches on the browser's command line, from the page servers' source
// (pageservers.h), which is set first. Every program that shows pages
// calls it at the top of main.
void PrepareBrowser();

// True for "cmd:" and "rem:" addresses, which only the program handles.
bool IsProgramUrl(const QString& url);

class BrowserPage : public QWebEnginePage {
  Q_OBJECT
 public:
  explicit BrowserPage(BrowserPane* pane);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  // No second window is ever opened.
  QWebEnginePage* createWindow(WebWindowType type) override;
  // Page messages are dropped; only the click watcher's reports are read.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                const QString&) override;

 private:
  BrowserPane* pane_;
  // The click watcher's secret mark: page scripts cannot see it.
  QString clickMark_;
};

class BrowserPane : public QWebEngineView {
  Q_OBJECT
 public:
  // Receives the address of every navigation before it happens (a local
  // page as its file: address); returns true to cancel it. A "cmd:" or
  // "rem:" address reaches the handler only when the learner clicked (never
  // as a navigation), after the browser's own call has returned, so the
  // handler may open windows, wait or navigate this pane.
  using BeforeNavigate = std::function<bool(const QString& url)>;

  explicit BrowserPane(QWidget* parent = nullptr);
  ~BrowserPane() override;

  void setBeforeNavigate(BeforeNavigate handler) { beforeNavigate_ = std::move(handler); }

  // Folders the next local page shown in this pane (by Navigate or
  // WriteHtml) may load from: pictures, styles, scripts. Without it a local
  // page has its own folder and what lies below.
  void setLocalRoots(const QStringList& folders) { nextRoots_ = folders; }
  // Scripts run only in panes whose pages need them.
  void setJavaScriptEnabled(bool on);

  // Starts a navigation to url ("about:blank", "file:///...", "http://...").
  void Navigate(const QString& url);
  // Shows html as the pane's document. Relative addresses resolve against
  // base (a folder path or a URL); with a local base the page may load
  // pictures from its folders, named relatively or by "file:///" address.
  void WriteHtml(const QString& html, const QString& base = QString());
  // Hides the pane, writes html, waits for the page (at most timeoutMs)
  // and shows the pane again, so a half-built page is never seen.
  void FillHidden(const QString& html, const QString& base = QString(), int timeoutMs = 10000);

  // Gives back the page's renderer and memory at once (the page is
  // discarded); the pane shows nothing more. Done by itself when the
  // window holding the pane is unloaded, so a closed pop-up does not keep
  // them until its deferred deletion.
  void ReleasePage();

  // Address of the current document (a local page as its file: address).
  QString LocationURL() const;
  bool IsBusy() const { return busy_; }
  // Pumps events until the current load has ended; false on time-out.
  bool WaitLoaded(int timeoutMs = 10000);
  // Runs a script in the page and waits (pumping events) for its value.
  // The program's own world (isolated) shares the document but not the
  // page's script variables, and runs even where page scripts are off.
  QVariant RunScript(const QString& script, int timeoutMs = 5000, bool ownWorld = false);

 signals:
  // A load of the main document ended (ok false: failed or cancelled).
  void documentComplete(bool ok);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void WatchWindow();
  friend class BrowserPage;
  // The single decision for every navigation of this pane; true lets it go.
  // typed: the program's own load; history: back, forward.
  bool route(const QUrl& url, bool isMainFrame, bool typed, bool history);
  // The learner clicked a link to a program address.
  void clickedProgramLink(const QString& url);
  QUrl baseUrl(const QString& base) const;
  // Runs start (the program's load) now, or after stopping the load the
  // browser has under way.
  void StartLoad(std::function<void()> start);
  // The grant for a document with these folders (one per set, kept for
  // the pane's life so its history still loads).
  QString grantFor(const QStringList& roots);

  QStringList nextRoots_, docRoots_;
  // The document the pane shows or is about to show, as the policy judges
  // it: a local page's file: address, the base a written page was given.
  QUrl document_;
  // The grant of the current local document, and every grant of the pane.
  QString grant_;
  QHash<QString, QStringList> grants_;
  // Written pages' own addresses, and the address each is reported as
  // (the last few, as many as their grant keeps).
  QList<QPair<QUrl, QString>> written_;
  QUrl writing_;
  int writtenCount_ = 0;

  BeforeNavigate beforeNavigate_;
  bool busy_ = false;
  // The browser has a load under way (started, not ended); the pane
  // stopped it for pendingLoad_, which starts at its end.
  bool loading_ = false, stopping_ = false;
  std::function<void()> pendingLoad_;
  int inDecision_ = 0;
  QObject* watchedWindow_ = nullptr;
};
