#include "platform/web/browserpane.h"

#include "platform/form.h"
#include "platform/pump.h"
#include "platform/web/panepolicy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>
#include <memory>
#include <utility>

namespace {

// Schemes a page may really navigate to inside the pane.
bool IsPaneScheme(const QString& scheme) {
  return scheme == u"http" || scheme == u"https" || scheme == u"file" || scheme == u"about" || scheme == u"data" ||
         scheme == u"blob";
}

// Pages above this size are loaded from a file: a written document travels
// as a data address, which the browser limits to about 2 MB.
constexpr qsizetype kMaxInlinePage = 1500 * 1024;

// Every request of the pane's pages passes here before it is sent.
class PaneRequestFilter : public QWebEngineUrlRequestInterceptor {
 public:
  explicit PaneRequestFilter(BrowserPane* pane) : QWebEngineUrlRequestInterceptor(pane), pane_(pane) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const bool mainFrame = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    if (!pane_->allowsRequest(info.requestUrl(), info.firstPartyUrl(), mainFrame)) info.block(true);
  }

 private:
  BrowserPane* pane_;
};

}  // namespace

bool IsProgramUrl(const QString& url) {
  return url.startsWith(QLatin1String("cmd:"), Qt::CaseInsensitive) ||
         url.startsWith(QLatin1String("rem:"), Qt::CaseInsensitive);
}

BrowserPage::BrowserPage(BrowserPane* pane) : QWebEnginePage(pane), pane_(pane) {}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // Only the program's own load() comes as a typed navigation; a page
  // cannot produce one.
  return pane_->route(url, isMainFrame, false, type == NavigationTypeTyped || type == NavigationTypeReload);
}

// A new-window request is only ever a way to reach a "cmd:" or "rem:"
// link (newWindowRequested); no window is made for it.
QWebEnginePage* BrowserPage::createWindow(WebWindowType) { return nullptr; }

BrowserPane::BrowserPane(QWidget* parent) : QWebEngineView(parent) {
  auto* p = new BrowserPage(this);
  setPage(p);
  QWebEngineSettings* s = p->settings();
  // Without this, a script-driven move to an unknown scheme (an onclick
  // that sets location to "rem:clear") is blocked before the navigation
  // handler ever sees it. The schemes are not registered: the handler
  // decides, and route() keeps them inside the program.
  s->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
  // Local pages reach files outside their own address only through the
  // request filter, which keeps them to their folders.
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  // A new-window request never opens a window (createWindow gives none,
  // newWindowRequested passes on only "cmd:" and "rem:"); letting the
  // request through keeps target='_blank' program links working.
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
  s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
  s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
  s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
  s->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
  s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  p->setUrlRequestInterceptor(new PaneRequestFilter(this));
  setContextMenuPolicy(Qt::NoContextMenu);
  connect(p, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
    const QString url = request.requestedUrl().toString();
    if (!IsProgramUrl(url)) return;
    QPointer<BrowserPane> self(this);
    QTimer::singleShot(0, this, [self, url] {
      if (self && self->beforeNavigate_) self->beforeNavigate_(url);
    });
  });
  // Permission requests (camera, location, notifications) are refused.
  connect(p, &QWebEnginePage::featurePermissionRequested, p,
          [p](const QUrl& origin, QWebEnginePage::Feature feature) {
            p->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
          });
  WatchWindow();
  connect(p, &QWebEnginePage::loadStarted, this, [this] { busy_ = true; });
  connect(p, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    busy_ = false;
    emit documentComplete(ok);
  });
}

void BrowserPane::WatchWindow() {
  auto* form = qobject_cast<Form*>(window());
  if (!form || form == watchedWindow_) return;
  watchedWindow_ = form;
  connect(form, &Form::unloading, this, &BrowserPane::ReleasePage);
}

void BrowserPane::showEvent(QShowEvent* e) {
  // The pane may have been put in its window after it was made.
  WatchWindow();
  QWebEngineView::showEvent(e);
}

void BrowserPane::ReleasePage() {
  QWebEnginePage* p = page();
  if (!p || p->lifecycleState() == QWebEnginePage::LifecycleState::Discarded) return;
  // A page can be discarded only while it is not shown.
  hide();
  p->triggerAction(QWebEnginePage::Stop);
  p->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
}

BrowserPane::~BrowserPane() {
  if (!bigPageFile_.isEmpty()) QFile::remove(bigPageFile_);
}

void BrowserPane::setJavaScriptEnabled(bool on) {
  page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, on);
}

bool BrowserPane::allowsRequest(const QUrl& url, const QUrl& firstParty, bool mainFrame) const {
  // The main frame's moves were decided in route().
  if (mainFrame) return true;
  // Judged as the document the pane holds; and where the browser names the
  // requesting page, as that page too, so a page being replaced never
  // borrows the rights of the next one.
  if (!MayLoad(KindOfPage(document_), url, LocalRootsFor(document_, docRoots_))) return false;
  const PageKind requester = KindOfPage(firstParty);
  if (requester != PageKind::Blank && !MayLoad(requester, url, LocalRootsFor(firstParty, docRoots_))) return false;
  return true;
}

bool BrowserPane::route(const QUrl& url, bool isMainFrame, bool fromPopup, bool byProgram) {
  const QString scheme = url.scheme().toLower();
  // Our own document write travels as a data address; it is not a
  // navigation of the page, so the handler does not see it.
  if (writing_ && scheme == u"data" && isMainFrame && !fromPopup) {
    writing_ = false;
    return true;
  }
  const QString address = url.toString();
  if (IsProgramUrl(address)) {
    // Cancelled at once; the handler runs once the browser's call has
    // returned, so it is free to show windows, wait or navigate.
    QPointer<BrowserPane> self(this);
    QTimer::singleShot(0, this, [self, address] {
      if (self && self->beforeNavigate_) self->beforeNavigate_(address);
    });
    if (isMainFrame && !fromPopup) busy_ = false;
    return false;
  }
  bool cancel = false;
  if (beforeNavigate_) {
    ++inDecision_;
    cancel = beforeNavigate_(address);
    --inDecision_;
  }
  // Any other scheme the pane cannot show (mailto:, custom protocols)
  // would otherwise be passed to the desktop.
  if (!IsPaneScheme(scheme)) cancel = true;
  if (!cancel && !byProgram) {
    // The page moves itself (a link, a script, a redirect): only where
    // its kind of page may go. Frames inside it load like any resource.
    const QStringList roots = LocalRootsFor(document_, docRoots_);
    const PageKind kind = KindOfPage(document_);
    if (isMainFrame ? !MayNavigate(kind, url, roots) : !MayLoad(kind, url, roots)) cancel = true;
  }
  if (cancel && isMainFrame && !fromPopup) busy_ = false;
  if (!cancel && isMainFrame && !fromPopup && !byProgram) document_ = url;
  return !cancel;
}

QUrl BrowserPane::baseUrl(const QString& base) const {
  if (base.isEmpty()) return QUrl(QStringLiteral("about:blank"));
  QUrl u(base);
  if (u.scheme().size() > 1) return u;  // an address (a one-letter scheme would be a drive)
  QString path = QDir::fromNativeSeparators(base);
  if (!path.endsWith(u'/') && QFileInfo(path).isDir()) path += u'/';
  return QUrl::fromLocalFile(path);
}

void BrowserPane::Navigate(const QString& url) {
  if (inDecision_ > 0) {
    // Asked from inside a navigation decision: start it right after.
    QPointer<BrowserPane> self(this);
    QTimer::singleShot(0, this, [self, url] {
      if (self) self->Navigate(url);
    });
    return;
  }
  busy_ = true;
  document_ = QUrl(url);
  docRoots_ = std::exchange(nextRoots_, {});
  page()->load(QUrl(url));
}

void BrowserPane::WriteHtml(const QString& html, const QString& base) {
  if (inDecision_ > 0) {
    QPointer<BrowserPane> self(this);
    QTimer::singleShot(0, this, [self, html, base] {
      if (self) self->WriteHtml(html, base);
    });
    return;
  }
  const QUrl baseAddress = baseUrl(base);
  busy_ = true;
  // The written page is judged by its base, wherever its text is kept.
  document_ = baseAddress;
  docRoots_ = std::exchange(nextRoots_, {});
  if (html.toUtf8().size() <= kMaxInlinePage) {
    writing_ = true;
    page()->setHtml(html, baseAddress);
    return;
  }
  // Too big for a data address: write it beside the base so relative
  // addresses still resolve, and load that file.
  QString folder = baseAddress.isLocalFile() ? QFileInfo(baseAddress.toLocalFile() + "x").path() : QString();
  if (folder.isEmpty() || !QFileInfo(folder).isWritable()) folder = QDir::tempPath();
  if (!bigPageFile_.isEmpty()) QFile::remove(bigPageFile_);
  bigPageFile_ = folder + QStringLiteral("/~pane%1.htm").arg(reinterpret_cast<quintptr>(this), 0, 16);
  QFile f(bigPageFile_);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    f.write(QByteArrayLiteral("<meta charset='utf-8'>") + html.toUtf8());
    f.close();
  }
  page()->load(QUrl::fromLocalFile(bigPageFile_));
}

void BrowserPane::FillHidden(const QString& html, const QString& base, int timeoutMs) {
  hide();
  WriteHtml(html, base);
  WaitLoaded(timeoutMs);
  show();
}

QString BrowserPane::LocationURL() const { return page()->url().toString(); }

bool BrowserPane::WaitLoaded(int timeoutMs) {
  QPointer<BrowserPane> self(this);
  return WaitUntil([self] { return !self || !self->busy_; }, timeoutMs);
}

QVariant BrowserPane::RunScript(const QString& script, int timeoutMs, bool ownWorld) {
  auto state = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
  const quint32 world = ownWorld ? QWebEngineScript::ApplicationWorld : QWebEngineScript::MainWorld;
  page()->runJavaScript(script, world, [state](const QVariant& v) {
    state->first = true;
    state->second = v;
  });
  WaitUntil([state] { return state->first; }, timeoutMs);
  return state->second;
}
