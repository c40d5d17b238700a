#include "platform/web/browserpane.h"

#include "platform/form.h"
#include "platform/pump.h"
#include "platform/trace.h"
#include "platform/web/engineflags.h"
#include "platform/web/pagescheme.h"
#include "platform/web/panepolicy.h"
#include "platform/web/requestgate.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <functional>
#include <memory>
#include <utility>

namespace {

// Schemes a page may really navigate to inside the pane.
bool IsPaneScheme(const QString& scheme) {
  return scheme == u"http" || scheme == u"https" || scheme == QLatin1String(kPageScheme) || scheme == u"about" ||
         scheme == u"data" || scheme == u"blob";
}

bool IsWebScheme(const QString& scheme) { return scheme == u"http" || scheme == u"https"; }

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
// frame, where no page script reaches. A real (trusted) click, or Return or
// Space that activates an element, is the learner's. A click on a link to
// a "cmd:" or "rem:" address is kept from navigating and reported on the
// console under the pane's secret mark; so is a move there that starts
// while such a click or key is still being handled in the frame (an
// onclick that sets location). Registered before any page script runs, so
// its listeners come first and no page can stop them or forge a report.
//
// A clicked link is reported as the page wrote it, not as its parsed
// address, whose scheme the browser writes in small letters: the handlers
// tell "cmd:" from "CMD:". Only the blanks and line breaks the browser
// itself ignores in an address are taken out. A script's move is known
// only by its parsed address.
QString ClickWatcherScript(const QString& mark) {
  return QStringLiteral(R"JS(
(function () {
  var mark = '%1', program = /^(cmd|rem):/i, handling = [];
  function written(link) {
    var text = link.getAttribute('href') || '';
    return text.replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '').replace(/[\t\n\r]/g, '');
  }
  function learners(e) {
    if (!e.isTrusted) return;
    handling.push(e);
    if (handling.length > 8) handling.shift();
  }
  function beingHandled() {
    // An event's phase returns to none once its dispatch has ended. A page
    // may send the same event again, but it is then no longer trusted.
    for (var i = 0; i < handling.length; i++)
      if (handling[i].isTrusted && handling[i].eventPhase !== 0) return true;
    return false;
  }
  window.addEventListener('click', function (e) {
    learners(e);
    if (!e.isTrusted || !e.target || !e.target.closest) return;
    var a = e.target.closest('a[href], area[href]');
    var text = a ? written(a) : '';
    if (!program.test(text)) return;
    e.preventDefault();
    console.log(mark + text);
  }, true);
  window.addEventListener('keydown', function (e) {
    if (e.key === 'Enter' || e.key === ' ') learners(e);
  }, true);
  if (window.navigation) navigation.addEventListener('navigate', function (e) {
    var url = e.destination.url;
    if (!program.test(url) || !beingHandled()) return;
    e.preventDefault();
    console.log(mark + url);
  });
})();
)JS")
      .arg(mark);
}

}  // namespace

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
  // The page's text as it was written: "cmd:snd:中文", not its
  // percent-encoded address.
  const QString text = QUrl::fromPercentEncoding(url.toUtf8());
  // The handler runs once the browser's call has returned, so it is free
  // to show windows, wait or navigate.
  QPointer<BrowserPane> self(this);
  QTimer::singleShot(0, this, [self, text] {
    if (self && self->beforeNavigate_) self->beforeNavigate_(text);
  });
}

void PrepareBrowser() {
  RegisterPageScheme();
  HardenBrowserEngine();
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // Only the program's own load() comes as a typed navigation; a page
  // cannot produce one.
  return pane_->route(url, isMainFrame, type == NavigationTypeTyped || type == NavigationTypeReload,
                      type == NavigationTypeBackForward);
}

// A new-window request is only ever a way to reach a "cmd:" or "rem:"
// link (newWindowRequested); no window is made for it.
QWebEnginePage* BrowserPage::createWindow(WebWindowType) { return nullptr; }

BrowserPane::BrowserPane(QWidget* parent) : QWebEngineView(parent) {
  // Before the first page starts the browser: its switches are read once.
  HardenBrowserEngine();
  auto* p = new BrowserPage(this);
  GuardProfile(p->profile());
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
  // Pages read files only through the program's page scheme, never file:.
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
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
  setContextMenuPolicy(Qt::NoContextMenu);
  connect(p, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
    const QString url = request.requestedUrl().toString();
    // A click on a program link is taken by the click watcher before it
    // could ask for a window; any other way there acts for no one.
    if (IsProgramUrl(url)) Trace("program link dropped (not clicked): " + QUrl::fromPercentEncoding(url.toUtf8()));
  });
  // Permission requests (camera, location, notifications) are refused.
  connect(p, &QWebEnginePage::featurePermissionRequested, p,
          [p](const QUrl& origin, QWebEnginePage::Feature feature) {
            p->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
          });
  WatchWindow();
  connect(p, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
      busy_ = true;
      loading_ = true;
      return;
    }
    loading_ = false;
    if (std::exchange(stopping_, false) && pendingLoad_) {
      // The end of the load stopped for the program's newer one, which
      // starts now (outside the browser's own call); it says nothing
      // about the newer one.
      QTimer::singleShot(0, this, [this] {
        if (auto start = std::exchange(pendingLoad_, nullptr)) start();
      });
      return;
    }
    busy_ = false;
    emit documentComplete(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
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
  // Nothing waits for the end of a load on a page given back.
  pendingLoad_ = nullptr;
  loading_ = stopping_ = false;
  p->triggerAction(QWebEnginePage::Stop);
  p->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
}

BrowserPane::~BrowserPane() {
  for (auto it = grants_.cbegin(); it != grants_.cend(); ++it) RevokeGrant(it.key());
}

void BrowserPane::setJavaScriptEnabled(bool on) {
  page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, on);
}

QString BrowserPane::grantFor(const QStringList& roots) {
  for (auto it = grants_.cbegin(); it != grants_.cend(); ++it)
    if (it.value() == roots) return it.key();
  const QString grant = GrantFolders(roots);
  grants_.insert(grant, roots);
  return grant;
}

bool BrowserPane::route(const QUrl& url, bool isMainFrame, bool typed, bool history) {
  const QString scheme = url.scheme().toLower();
  // Our own written page is not a navigation of the page, so the handler
  // does not see it.
  if (!writing_.isEmpty() && isMainFrame && (url == writing_ || (writing_.scheme() == u"data" && scheme == u"data"))) {
    writing_.clear();
    return true;
  }
  if (IsProgramUrl(url.toString())) {
    // A learner's click on a program link never arrives here: the click
    // watcher takes it (clickedProgramLink). What does is a page moving
    // itself there by script, timer or redirect, which acts for no one.
    if (isMainFrame) busy_ = false;
    Trace("program link dropped (not clicked): " + QUrl::fromPercentEncoding(url.toEncoded()));
    return false;
  }
  // Only a grant of this pane serves its pages; its folders come with it.
  const bool ownGrant = IsPageUrl(url) && grants_.contains(url.host());
  const QUrl shown = FileUrlFor(url);
  bool cancel = false;
  if (beforeNavigate_) {
    ++inDecision_;
    cancel = beforeNavigate_(shown.toString());
    --inDecision_;
  }
  // Any other scheme the pane cannot show (mailto:, file:, custom
  // protocols) would otherwise be passed to the desktop.
  if (!IsPaneScheme(scheme) || (IsPageUrl(url) && !ownGrant)) cancel = true;
  if (!cancel && !typed && !history) {
    // The page moves itself (a link, a script, a redirect): only where
    // its kind of page may go, and a local page only inside its grant.
    // Frames inside it load like any resource.
    const QStringList roots = LocalRootsFor(document_, docRoots_);
    const PageKind kind = KindOfPage(document_);
    if (IsPageUrl(url) && url.host() != grant_) cancel = true;
    if (isMainFrame ? !MayNavigate(kind, shown, roots) : !MayLoad(kind, shown, roots)) cancel = true;
  }
  if (cancel && isMainFrame) busy_ = false;
  if (!cancel && isMainFrame && !typed) {
    // Back, forward or the page's own move: the pane now holds that page.
    document_ = shown;
    if (IsPageUrl(url)) {
      grant_ = url.host();
      docRoots_ = grants_.value(grant_);
      if (docRoots_.isEmpty()) document_ = QUrl(QStringLiteral("about:blank"));
    } else {
      grant_.clear();
      docRoots_.clear();
    }
  }
  return !cancel;
}

void BrowserPane::StartLoad(std::function<void()> start) {
  if (!loading_) {
    // Nothing under way: a newer load replaces one still waiting.
    pendingLoad_ = nullptr;
    start();
    return;
  }
  // A page still loading when the next one starts may commit after it;
  // the browser then tells the older load's end only, and never whether
  // the newer page loaded. So the older load is stopped first, and the
  // newer one starts once the browser has told that end.
  pendingLoad_ = std::move(start);
  if (std::exchange(stopping_, true)) return;
  page()->triggerAction(QWebEnginePage::Stop);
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
  const QUrl target(url);
  QUrl load = target;
  document_ = target;
  grant_.clear();
  docRoots_.clear();
  const QStringList named = std::exchange(nextRoots_, {});
  if (target.isLocalFile()) {
    // The page and what it loads come through its grant.
    docRoots_ = LocalRootsFor(target, named);
    grant_ = grantFor(docRoots_);
    load = PageUrlFor(grant_, target);
  } else if (IsWebScheme(target.scheme().toLower())) {
    AllowShownOrigin(target);
  }
  StartLoad([this, load] { page()->load(load); });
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
  const QStringList named = std::exchange(nextRoots_, {});
  busy_ = true;
  // The written page is judged by its base.
  document_ = baseAddress;
  grant_.clear();
  docRoots_.clear();
  QString folder = QStringLiteral("/");
  if (baseAddress.isLocalFile()) {
    docRoots_ = LocalRootsFor(baseAddress, named);
    const QString path = baseAddress.toLocalFile();
    folder = path.endsWith(u'/') ? path : QFileInfo(path).path() + u'/';
  } else if (IsWebScheme(baseAddress.scheme().toLower())) {
    // A page written for a server stays that server's page.
    AllowShownOrigin(baseAddress);
    // It travels as a data address.
    writing_ = QUrl(QStringLiteral("data:"));
    StartLoad([this, html, baseAddress] { page()->setHtml(html, baseAddress); });
    return;
  }
  // Kept in memory and served through a grant of its own folders (none
  // without a local base), whatever its size.
  grant_ = grantFor(docRoots_);
  const QUrl address =
      PageUrlFor(grant_, QUrl::fromLocalFile(folder + QStringLiteral("~page%1.htm").arg(++writtenCount_)));
  KeepWrittenPage(grant_, address.path(), WithPageAddresses(html, grant_).toUtf8());
  written_.append({address, baseAddress.toString()});
  while (written_.size() > kWrittenPagesKept) written_.removeFirst();
  writing_ = address;
  StartLoad([this, address] { page()->load(address); });
}

void BrowserPane::FillHidden(const QString& html, const QString& base, int timeoutMs) {
  hide();
  WriteHtml(html, base);
  WaitLoaded(timeoutMs);
  show();
}

QString BrowserPane::LocationURL() const {
  const QUrl url = page()->url();
  for (const auto& page : written_)
    if (page.first == url) return page.second;
  return FileUrlFor(url).toString();
}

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
