#pragma once
// The web-engine check of one sentence, without windows: the request and
// its token, the engine's reply, the exchange loop with its tick limit,
// the recording of the attempt, its upload, and the result-page links.
// The main window supplies what the check shows through ICheckWindow.
#include "foundation/requests.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

class QWidget;

namespace enginecheck {

// ---- the engine's reply -------------------------------------------------

struct EngineAnswer {
  bool answered = false;  // a verdict that can be recorded
  QString cls;            // "0", "1" or "2"
  QString errCode;        // "0" for class 0, the code for 1 and 2
  QString pagePath;       // result page, relative to the engine address
};

// "OK_<class>#<code>#<page>#..." with fields trimmed. Only a reply that
// begins with "OK_", names class 0, 1 or 2 and, for 1 and 2, an error code
// is an answer; anything else reads as no answer at all, so that a verdict
// the program cannot record is never recorded.
EngineAnswer ParseEngineReply(const QString& reply);

// ---- the request --------------------------------------------------------

// Random numbers in [0, 1); injected so tests can fix the token.
using RandomSource = std::function<double()>;
RandomSource DefaultRandom();

// Six digits: the two-digit forms of a, b and a + b, each of a and b being
// round(r * 48) + 1 for a fresh r.
QString MakeRequestToken(const RandomSource& random);

// The body of p_passWebEngine.asp: key, pno, pnomd5, checksum, p1, p2, p3,
// cidx, s in this order. The sentence goes as percent-encoded Big5 (a blank
// as "%20"); the checksum is the MD5 of its Big5 bytes without blanks.
QByteArray BuildEngineRequestBody(const QString& pno, const QString& sentence, const QString& flag,
                                  const QString& token, const QString& qcode);

// ---- the exchange -------------------------------------------------------

// How the engine is reached. The default speaks to the locator on
// gsWebEngineServer and to the engine on gsWebEngineURL, every request
// bounded by timeoutMs.
class IEngineTransport {
 public:
  virtual ~IEngineTransport() = default;
  // The engine address from the locator; empty when none was named.
  virtual QString locate(int timeoutMs) = 0;
  // True when the engine at gsWebEngineURL answers its connection test.
  virtual bool online(int timeoutMs) = 0;
  // Posts the check body to the engine.
  virtual ServerReply check(const QByteArray& body, int timeoutMs) = 0;
  // True when the last request failed at once for want of any way to its
  // server (connection refused, no route, no such host).
  virtual bool lastUnreachable() const { return false; }
};
IEngineTransport& DefaultTransport();

struct ExchangeTiming {
  int tickLimit = 30;           // ticks of tmrEngineResponse before giving up
  int tickMs = 1000;            // interval of that timer
  int requestTimeoutMs = 10000; // each request's own limit
  int paceMs = 1000;            // at most one turn per this many ms
};

struct ExchangeResult {
  bool answered = false;
  EngineAnswer answer;
  int turns = 0;
  int locatorAsks = 0;
  bool networkDown = false;  // neither the engine nor its locator could be reached at all
  bool cancelled = false;    // the learner cancelled the wait
};

// Asks the engine until it answers or ticks() reaches the tick limit. The
// locator is asked only when there is no engine address or the last
// connection test failed; a request that fails in transport or returns no
// answer waits for the next turn. Events are pumped while waiting. A
// request that finds no way to the engine goes to the locator at once, and
// when that finds none either the exchange ends as networkDown: only a
// server that is there and silent is waited for up to the limit. A
// cancelled WaitCancel (platform/requestwait.h) ends it as cancelled.
ExchangeResult RunEngineExchange(const QByteArray& body, const std::function<int()>& ticks,
                                 const ExchangeTiming& timing, IEngineTransport& transport);

// ---- recording ----------------------------------------------------------

// Progress state of the exercise after an attempt: a correct attempt
// ("0") turns "1" and "2" into "3" and leaves any other state; any other
// flag gives "2".
QString NewProgressState(const QString& oldState, const QString& flag);

struct AttemptRecord {
  QString qcode;
  QString unitId;        // the exercise's unit (gsNowUnitId)
  QString sentence;      // the answer, "'" already made "’"
  QString recordedText;  // for a faulty attempt, the text that is stored
  QString flag;          // "0" correct, else the engine class
  QString errCode;
  QString id;            // record id (GetUniqueNo)
  QDateTime date;        // the day of the attempt
  QString pno, pass, courseId;  // the account and course the upload names
};

struct RecordOutcome {
  bool ok = false;
  QString error;
  QString oldState;
  QString newState;
  int openSiblings = 0;  // other exercises of the unit still "1" or "2"
  QString uploadText;    // what the upload sends as the sentence
  qint64 uploadSeq = 0;  // the upload's place in the queue
};

// Writes one attempt: UserSntn (once per sentence and exercise) or
// errsentence with "N", the mistakes count, the exercise's VISITED and
// the attempt's upload in the queue (foundation/uploadqueue.h), all in
// one transaction over the user and the course database. Nothing is
// written when any statement fails.
RecordOutcome RecordAttempt(const AttemptRecord& a, const QString& connUser, const QString& connCourse);

// Adds quizNo to the history of answered exercises (the last 20, oldest
// first) and points the position at it.
void PushQuizHistory(int quizNo);

// ---- the upload ---------------------------------------------------------

// The post of p_all_proc_sentence.asp: softcode, key, pno, pass, courseId,
// qcode, flag, errcode, s in this order, values as percent-encoded Big5.
QByteArray BuildUploadBody(const QString& pno, const QString& pass, const QString& courseId, const QString& qcode,
                           const QString& flag, const QString& sentence, const QString& errCode);

// Posts one attempt and reads the reply, within the request time-outs:
// "OK_FINISH" when the server has it (see uploadqueue::JudgeUploadReply),
// kConnectFailed when the server is not online or the post failed, the
// reply itself when it begins with "ERR". The check does not call this:
// it queues the upload with the record and the queue sends it.
QString InsertSentenceProc(const QString& pPNO, const QString& pPass, const QString& pCourseId,
                           const QString& pQcode, const QString& pFlag, const QString& pSentence,
                           const QString& pErrcode);

// ---- result-page links --------------------------------------------------

enum class LinkAction { Navigate, Cancel, ErrorExamples };
struct LinkDecision {
  LinkAction action = LinkAction::Navigate;
  QString code;  // for ErrorExamples
};
// "cmd:..." opens the error examples for the address without
// "cmd:errcode:"; "rem:..." is cancelled; http, https and about navigate;
// any other scheme is cancelled so that it never leaves the program.
LinkDecision ClassifyResultLink(const QString& url);

// Opens the error examples for a code; set by the window that shows them.
// While it is empty, an error-code link is caught and does nothing.
std::function<void(const QString& code)>& ErrorExamplesHook();

// ---- the whole check ----------------------------------------------------

// What the check needs from the main window.
class ICheckWindow {
 public:
  virtual ~ICheckWindow() = default;
  virtual void showProgress() = 0;              // progress box "1001", events pumped once
  virtual void setChecking(bool checking) = 0;  // disable / enable the window and the answer box
  virtual void stopHintFlash() = 0;             // tmrHintFlash off, hint reset
  virtual void startEngineTicks() = 0;          // tick counter 0, tmrEngineResponse on
  virtual void stopEngineTicks() = 0;
  virtual int engineTicks() const = 0;
  virtual void showResultPage(const QString& url) = 0;
  // Takes away the page of an earlier sentence: a check that ends without
  // a verdict does so before its message, so none stands behind it.
  virtual void clearResultPage() {}
  virtual void setTreeIcon(int treeIndex, int image, int selectedImage) = 0;
  virtual void setTreeNowSelect(int treeIndex) = 0;
  virtual void afterCheck() = 0;     // progress box closed, info tab 1, tmrMessage on
  virtual void openNextNode() = 0;   // the node after the selected one (the first after the last)
  virtual void backToAnswer() = 0;   // tmrHintFlash on, focus on the answer, caret at the end
  virtual void showStatus(const QString& text) = 0;
  // A picture whose click cancels the wait for the engine (shown from now
  // on, until the progress box goes); nullptr for none. Escape cancels too.
  virtual QWidget* cancelPicture() { return nullptr; }
};

struct CheckDeps {
  std::function<QString(const QString&)> localVerdict;  // "OK|..." or "NG|n|best"
  IEngineTransport* transport = nullptr;                // nullptr: DefaultTransport()
  RandomSource random;                                  // empty: DefaultRandom()
  ExchangeTiming timing;
  // Runs once the attempt and its upload are committed; empty: the queue
  // of the user database is sent in the background.
  std::function<void()> sendQueued;
};

struct CheckResult {
  bool started = false;   // false: a check was already running
  bool timedOut = false;
  bool networkDown = false;  // no way to the engine: the network message was shown
  bool cancelled = false;    // the learner cancelled the wait; nothing was shown
  bool recorded = false;
  QString flag;
  QString errCode;
  QString resultUrl;
  QString localVerdict;
};

// True while a check runs; a second check is refused meanwhile.
bool CheckRunning();

// The check of one sentence from the answer box, from the local verdict to
// the next exercise. Reads and writes the shared state of the exercise.
CheckResult RunSentenceCheck(ICheckWindow& window, const QString& sentence, const CheckDeps& deps);

}  // namespace enginecheck
