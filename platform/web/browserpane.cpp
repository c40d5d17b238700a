#include "platform/web/browserpane.h"

#include "platform/files.h"
#include "platform/form.h"
#include "platform/pump.h"
#include "platform/trace.h"
#include "platform/web/panepolicy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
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

// WebRTC talks to STUN and TURN servers over UDP beside the request
// interceptor. This switch makes the browser use no UDP at all unless a
// proxy carries it.
constexpr char kWebRtcSwitch[] = "--force-webrtc-ip-handling-policy=disable_non_proxied_udp";

// Runs before main() in every program with a browser pane, so the switch
// is in place before the browser starts.
[[maybe_unused]] const bool kHardened = [] {
  HardenBrowserEngine();
  return true;
}();

// Removes every WebRTC constructor (RTCPeerConnection and each other name
// beginning with "RTC" or "webkitRTC") from the window before any script
// of the page runs, in each frame the browser injects into. A frame a page
// makes itself starts as an empty document that the browser injects into
// only later; so the page world also strips every child window the moment
// the page could reach it: when a frame element's window or document is
// read, after each way of putting markup or nodes into a document, and at
// the latest by a mutation observer before the next script runs.
const char kNoWebRtcScript[] = R"JS(
(function () {
  var O = Object, R = Reflect, getNames = O.getOwnPropertyNames, define = O.defineProperty,
      describe = O.getOwnPropertyDescriptor, apply = R.apply, ours = new WeakSet(),
      oursHas = WeakSet.prototype.has, oursAdd = WeakSet.prototype.add, rtc = /^(webkit)?RTC/,
      test = RegExp.prototype.test, MO = window.MutationObserver, observe = MO && MO.prototype.observe;
  function strip(w) {
    var names = ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel', 'RTCSessionDescription',
                 'RTCIceCandidate'];
    try { getNames(w).forEach(function (n) { if (apply(test, rtc, [n])) names.push(n); }); } catch (e) {}
    names.forEach(function (n) {
      try { delete w[n]; } catch (e) {}
      try { define(w, n, {value: undefined, writable: false, configurable: false}); } catch (e) {}
    });
  }
  function children(w) {
    var n = 0;
    try { n = w.length; } catch (e) {}
    for (var i = 0; i < n; i++) { try { harden(w[i]); } catch (e) {} }
  }
  function mark(f) { apply(oursAdd, ours, [f]); return f; }
  function after(w, f) {
    return mark(function () {
      try { return apply(f, this, arguments); } finally { children(w); }
    });
  }
  function wrapMethods(w, proto, names) {
    if (!proto) return;
    names.forEach(function (n) {
      var d = describe(proto, n);
      if (d && typeof d.value === 'function') {
        d.value = after(w, d.value);
        try { define(proto, n, d); } catch (e) {}
      }
    });
  }
  function wrapAccessors(w, proto, names, onGet) {
    if (!proto) return;
    names.forEach(function (n) {
      var d = describe(proto, n);
      if (!d) return;
      if (onGet && d.get) {
        var get = d.get;
        d.get = mark(function () { children(w); return apply(get, this, arguments); });
      }
      if (!onGet && d.set) d.set = after(w, d.set);
      try { define(proto, n, d); } catch (e) {}
    });
  }
  // Each document has a global of its own, even in the same frame: a
  // global whose DOM is already ours is only stripped and searched.
  function harden(w) {
    if (!w) return;
    var probe;
    try { void w.document; probe = w.Node.prototype.appendChild; } catch (e) { return; }
    strip(w);
    if (probe && apply(oursHas, ours, [probe])) { children(w); return; }
    var insert = ['append', 'prepend', 'after', 'before', 'replaceWith', 'replaceChildren', 'insertAdjacentElement',
                  'insertAdjacentHTML'];
    wrapMethods(w, w.Node && w.Node.prototype, ['appendChild', 'insertBefore', 'replaceChild']);
    wrapMethods(w, w.Element && w.Element.prototype, insert);
    wrapMethods(w, w.CharacterData && w.CharacterData.prototype, ['after', 'before', 'replaceWith']);
    wrapMethods(w, w.Document && w.Document.prototype,
                ['append', 'prepend', 'replaceChildren', 'write', 'writeln', 'execCommand', 'open']);
    wrapMethods(w, w.Range && w.Range.prototype, ['insertNode', 'surroundContents']);
    wrapAccessors(w, w.Element && w.Element.prototype, ['innerHTML', 'outerHTML'], false);
    wrapAccessors(w, w.ShadowRoot && w.ShadowRoot.prototype, ['innerHTML'], false);
    wrapAccessors(w, w.Document && w.Document.prototype, ['body'], false);
    ['HTMLIFrameElement', 'HTMLFrameElement', 'HTMLObjectElement'].forEach(function (k) {
      wrapAccessors(w, w[k] && w[k].prototype, ['contentWindow', 'contentDocument'], true);
    });
    try {
      var M = w.MutationObserver || MO;
      apply(observe, new M(function () { children(w); }), [w.document, {childList: true, subtree: true}]);
    } catch (e) {}
    children(w);
  }
  harden(window);
})();
)JS";

// Watches the learner's clicks, in the program's own script world of every
// frame, where no page script reaches: a real (trusted) click, or Enter,
// on a link to a "cmd:" or "rem:" address is kept from navigating and
// reported on the console under the pane's secret mark. Registered before
// any page script runs, so no page can stop it or forge its report.
QString ClickWatcherScript(const QString& mark) {
  return QStringLiteral(R"JS(
(function () {
  var mark = '%1';
  window.addEventListener('click', function (e) {
    if (!e.isTrusted || !e.target || !e.target.closest) return;
    var a = e.target.closest('a[href], area[href]');
    if (!a || !/^(cmd|rem):/i.test(a.href)) return;
    e.preventDefault();
    console.log(mark + a.href);
  }, true);
})();
)JS")
      .arg(mark);
}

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

void HardenBrowserEngine() {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  // The browser takes the last of repeated switches: ours must be last.
  const qsizetype last = flags.lastIndexOf("--force-webrtc-ip-handling-policy");
  if (last >= 0 && flags.indexOf(kWebRtcSwitch, last) == last) return;
  if (!flags.isEmpty()) flags += ' ';
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + kWebRtcSwitch);
}

bool IsProgramUrl(const QString& url) {
  return url.startsWith(QLatin1String("cmd:"), Qt::CaseInsensitive) ||
         url.startsWith(QLatin1String("rem:"), Qt::CaseInsensitive);
}

BrowserPage::BrowserPage(BrowserPane* pane)
    : QWebEnginePage(pane),
      pane_(pane),
      clickMark_(QStringLiteral("lexorin-click-%1%2 ")
                     .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
                     .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))) {
  QWebEngineScript watcher;
  watcher.setName(QStringLiteral("lexorin-click-watcher"));
  watcher.setSourceCode(ClickWatcherScript(clickMark_));
  watcher.setInjectionPoint(QWebEngineScript::DocumentCreation);
  watcher.setWorldId(QWebEngineScript::ApplicationWorld);
  watcher.setRunsOnSubFrames(true);
  scripts().insert(watcher);
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                           const QString&) {
  if (message.startsWith(clickMark_)) pane_->clickedProgramLink(message.mid(clickMark_.size()));
}

void BrowserPane::clickedProgramLink(const QString& url) {
  if (!IsProgramUrl(url)) return;
  // The handler runs once the browser's call has returned, so it is free
  // to show windows, wait or navigate.
  QPointer<BrowserPane> self(this);
  QTimer::singleShot(0, this, [self, url] {
    if (self && self->beforeNavigate_) self->beforeNavigate_(url);
  });
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // Only the program's own load() comes as a typed navigation; a page
  // cannot produce one.

  return pane_->route(url, isMainFrame, false, type == NavigationTypeTyped || type == NavigationTypeReload);
}

// A new-window request is only ever a way to reach a "cmd:" or "rem:"
// link (newWindowRequested); no window is made for it.
QWebEnginePage* BrowserPage::createWindow(WebWindowType) { return nullptr; }

BrowserPane::BrowserPane(QWidget* parent) : QWebEngineView(parent) {
  HardenBrowserEngine();
  auto* p = new BrowserPage(this);
  setPage(p);
  for (const quint32 world : {quint32(QWebEngineScript::MainWorld), quint32(QWebEngineScript::ApplicationWorld)}) {
    QWebEngineScript noWebRtc;
    noWebRtc.setName(QStringLiteral("lexorin-no-webrtc-%1").arg(world));
    noWebRtc.setSourceCode(QString::fromLatin1(kNoWebRtcScript));
    noWebRtc.setInjectionPoint(QWebEngineScript::DocumentCreation);
    noWebRtc.setWorldId(world);
    noWebRtc.setRunsOnSubFrames(true);
    p->scripts().insert(noWebRtc);
  }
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
    // A click on a program link is taken by the click watcher before it
    // could ask for a window; any other way there acts for no one.
    if (IsProgramUrl(url)) Trace("program link dropped (not clicked): " + url);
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
    // A learner's click on a program link never arrives here: the click
    // watcher takes it (clickedProgramLink). What does is a page moving
    // itself there by script, timer or redirect, which acts for no one.
    if (isMainFrame && !fromPopup) busy_ = false;
    Trace("program link dropped (not clicked): " + address);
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
  // A new file renamed over the name: a link planted there is replaced,
  // never written through.
  WriteAllBytesAtomic(bigPageFile_, QByteArrayLiteral("<meta charset='utf-8'>") + html.toUtf8());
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
