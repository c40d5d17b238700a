#pragma once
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
// other than http, https, file, about, data and blob are cancelled here,
// so they are never handed to the desktop. What a page may load or move
// to follows the pane policy (panepolicy.h), enforced for every request
// by an interceptor; no page ever opens a window.
//
// No page reaches the network through WebRTC: the browser runs with the
// WebRTC policy that allows no UDP except through a proxy (set before the
// browser starts, see HardenBrowserEngine), and RTCPeerConnection and its
// relatives are removed from every script world of every page and frame
// before the page's own scripts run.
//
// "cmd:" and "rem:" addresses act only when the learner clicked a link
// to them; one a script or a redirect produces is dropped and traced.

class BrowserPane;

// True for "cmd:" and "rem:" addresses, which only the program handles.
bool IsProgramUrl(const QString& url);

// Adds the browser switches every pane relies on to the browser's command
// line (QTWEBENGINE_CHROMIUM_FLAGS). Runs by itself when the program
// starts; calling it again does nothing. It has effect only before the
// first page is made.
void HardenBrowserEngine();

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
  // Receives the address of every navigation before it happens; returns
  // true to cancel it. A "cmd:" or "rem:" address reaches the handler only
  // when the learner clicked a link to it (never as a navigation), after
  // the browser's own call has returned, so the handler may open windows,
  // wait or navigate this pane.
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
  // base (a folder path or a URL); a file base also lets the page load
  // "file:///" pictures.
  void WriteHtml(const QString& html, const QString& base = QString());
  // Hides the pane, writes html, waits for the page (at most timeoutMs)
  // and shows the pane again, so a half-built page is never seen.
  void FillHidden(const QString& html, const QString& base = QString(), int timeoutMs = 10000);

  // Gives back the page's renderer and memory at once (the page is
  // discarded); the pane shows nothing more. Done by itself when the
  // window holding the pane is unloaded, so a closed pop-up does not keep
  // them until its deferred deletion.
  void ReleasePage();

  // Address of the current document.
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
  bool route(const QUrl& url, bool isMainFrame, bool fromPopup, bool byProgram);
  // The learner clicked a link to a program address.
  void clickedProgramLink(const QString& url);
  QUrl baseUrl(const QString& base) const;
 public:
  // The interceptor's question: may the current document load url?
  // firstParty is the address the browser gives as the requesting page.
  bool allowsRequest(const QUrl& url, const QUrl& firstParty, bool mainFrame) const;

 private:
  QStringList nextRoots_, docRoots_;
  // The document the pane shows or is about to show: the page's address,
  // or the base a written page was given.
  QUrl document_;

  BeforeNavigate beforeNavigate_;
  bool busy_ = false;
  bool writing_ = false;
  int inDecision_ = 0;
  QString bigPageFile_;
  QObject* watchedWindow_ = nullptr;
};
