#include "exercise/enginecheck.h"

#include "exercise/answerbox.h"
#include "foundation/digest.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/msgbox.h"
#include "foundation/settings.h"
#include "foundation/uploadqueue.h"
#include "foundation/userdb.h"
#include "foundation/workfolders.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/process.h"
#include "platform/pump.h"
#include "platform/requestwait.h"
#include "platform/trace.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

namespace enginecheck {

// ---- the engine's reply -------------------------------------------------

EngineAnswer ParseEngineReply(const QString& reply) {
  EngineAnswer a;
  if (!reply.startsWith(QLatin1String("OK_"))) return a;
  const QStringList fields = reply.mid(3).split('#');
  auto field = [&](int i) { return i < fields.size() ? fields.at(i).trimmed() : QString(); };
  const QString cls = field(0);
  if (cls != QLatin1String("0") && cls != QLatin1String("1") && cls != QLatin1String("2")) return a;
  // A faulty sentence without a code could not be recorded as a mistake.
  if (cls != QLatin1String("0") && GetEngineErrCode(field(1)).isEmpty()) return a;
  a.answered = true;
  a.cls = cls;
  a.errCode = cls == QLatin1String("0") ? QStringLiteral("0") : field(1);
  a.pagePath = field(2);
  return a;
}

// ---- the request --------------------------------------------------------

RandomSource DefaultRandom() {
  return [] { return QRandomGenerator::global()->generateDouble(); };
}

QString MakeRequestToken(const RandomSource& random) {
  const int a = qRound(random() * 48) + 1;
  const int b = qRound(random() * 48) + 1;
  const int c = a + b;
  return QString::number(a + 100).mid(1, 2) + QString::number(b + 100).mid(1, 2) + QString::number(c + 100).mid(1, 2);
}

QByteArray BuildEngineRequestBody(const QString& pno, const QString& sentence, const QString& flag,
                                  const QString& token, const QString& qcode) {
  QByteArray body = "key=" + kAccessKey.toLatin1();
  auto add = [&body](const char* name, const QByteArray& value) {
    body += '&';
    body += name;
    body += '=';
    body += value;
  };
  add("pno", FormEncode(pno));
  add("pnomd5", MD5(pno).toLatin1());
  add("checksum", MD5(QString(sentence).remove(QChar(' '))).toLatin1());
  add("p1", "beta");
  add("p2", FormEncode(flag));
  add("p3", FormEncode(token));
  add("cidx", FormEncode(qcode));
  add("s", FormEncode(sentence));
  return body;
}

// ---- the exchange -------------------------------------------------------

namespace {

class HttpTransport : public IEngineTransport {
 public:
  // The locator and the connection check, bounded by the time left.
  QString locate(int timeoutMs) override {
    ServerReply r;
    const QString url = GetWebEngineUrl(gsWebEngineServer, timeoutMs, &r);
    unreachable_ = r.unreachable();
    return url;
  }
  bool online(int timeoutMs) override {
    ServerReply r;
    const bool on = WebEngineAnswers(timeoutMs, &r);
    unreachable_ = r.unreachable();
    return on;
  }
  ServerReply check(const QByteArray& body, int timeoutMs) override {
    const ServerReply r =
        PostServerPage(gsWebEngineURL + QStringLiteral("p_passWebEngine.asp"), body, timeoutMs, timeoutMs);
    unreachable_ = r.unreachable();
    return r;
  }
  bool lastUnreachable() const override { return unreachable_; }

 private:
  bool unreachable_ = false;
};

}  // namespace

IEngineTransport& DefaultTransport() {
  static HttpTransport transport;
  return transport;
}

ExchangeResult RunEngineExchange(const QByteArray& body, const std::function<int()>& ticks,
                                 const ExchangeTiming& timing, IEngineTransport& transport) {
  ExchangeResult res;
  // The timer cannot tick while a request blocks the thread, so the ticks
  // lag behind the clock; the same limit is also kept by the clock, and
  // the time-out fires on time whatever the engine does.
  QElapsedTimer since;
  since.start();
  const qint64 limitMs = static_cast<qint64>(timing.tickLimit) * timing.tickMs;
  auto limitReached = [&] { return ticks() >= timing.tickLimit || since.elapsed() >= limitMs; };
  // No request may outlast what is left, so the limit holds even against
  // an engine that accepts a connection and never answers.
  auto budget = [&] {
    const qint64 left = qMin<qint64>(static_cast<qint64>(timing.tickLimit - ticks()) * timing.tickMs,
                                     limitMs - since.elapsed());
    const qint64 want = qMin<qint64>(timing.requestTimeoutMs, left);
    return static_cast<int>(qMax<qint64>(200, want));
  };
  auto cancelled = [&] {
    res.cancelled = res.cancelled || WaitCancel::AnyCancelled();
    return res.cancelled;
  };
  auto stop = [&] { return cancelled() || limitReached(); };
  bool locate = gsWebEngineURL.isEmpty();
  for (;;) {
    QElapsedTimer turn;
    turn.start();
    ++res.turns;
    bool located = false;
    bool unreachable = false;
    if (locate) {
      ++res.locatorAsks;
      located = true;
      const QString url = transport.locate(budget());
      if (!url.isEmpty()) gsWebEngineURL = url;
      // No way to the locator: nothing else can be asked.
      unreachable = url.isEmpty() && transport.lastUnreachable();
    }
    if (unreachable) {
      Trace(QStringLiteral("engine locator unreachable"));
    } else if (!gsWebEngineURL.isEmpty() && transport.online(budget())) {
      locate = false;
      const ServerReply r = transport.check(body, budget());
      if (r.ok) {
        const EngineAnswer a = ParseEngineReply(r.text);
        if (a.answered) {
          res.answered = true;
          res.answer = a;
          Trace("engine answered " + r.text.left(80));
          return res;
        }
        Trace("engine reply unusable " + r.text.left(80));
      } else {
        Trace(QStringLiteral("engine request failed"));
        unreachable = transport.lastUnreachable();
        if (unreachable) locate = true;
      }
    } else {
      // Only a failed connection test sends us back to the locator.
      locate = true;
      unreachable = !gsWebEngineURL.isEmpty() && transport.lastUnreachable();
      Trace(QStringLiteral("engine offline"));
    }
    if (stop()) return res;
    if (unreachable) {
      // Refused, no route, no such host: the locator is asked at once for
      // another address; when it was asked this turn, there is none.
      if (located) {
        res.networkDown = true;
        Trace(QStringLiteral("engine unreachable"));
        return res;
      }
      continue;
    }
    const qint64 rest = timing.paceMs - turn.elapsed();
    if (rest > 0)
      WaitUntil(stop, static_cast<int>(rest));
    else
      DoEvents();
    if (stop()) return res;
  }
}

// ---- recording ----------------------------------------------------------

QString NewProgressState(const QString& oldState, const QString& flag) {
  if (flag != QLatin1String("0")) return QStringLiteral("2");
  if (oldState == QLatin1String("1") || oldState == QLatin1String("2")) return QStringLiteral("3");
  return oldState;
}

RecordOutcome RecordAttempt(const AttemptRecord& a, const QString& connUser, const QString& connCourse) {
  RecordOutcome out;
  QString err;
  std::unique_ptr<Database> db = Database::Open(connUser, &err);
  if (!db) {
    out.error = "user database: " + err;
    return out;
  }
  // ATTACH would create a missing file; the course database must exist.
  const QString coursePath = DbPathFromConnString(connCourse);
  if (coursePath.isEmpty() || !QFileInfo::exists(coursePath)) {
    out.error = "course database missing: " + coursePath;
    return out;
  }
  // The user database is read first, so that its damage is named as its
  // own and not blamed on the course database attached next.
  {
    Recordset rs = Recordset::Query(*db, QStringLiteral("select count(*) from main.sqlite_master"));
    if (!rs.ok()) {
      out.error = "user database: " + rs.error();
      return out;
    }
  }
  if (!db->exec(QStringLiteral("ATTACH DATABASE ? AS course"), {coursePath}, &err)) {
    out.error = "course database: " + err;
    return out;
  }
  // The upload goes into the queue database in the same transaction: the
  // commit across the attached files is atomic (rollback journal).
  if (!uploadqueue::Attach(*db, &err)) {
    out.error = "upload queue: " + err;
    db->exec(QStringLiteral("DETACH DATABASE course"));
    return out;
  }
  bool ok = true;
  {
    Transaction tx(*db);
    auto fail = [&](const QString& what) {
      if (ok) out.error = what + ": " + (err.isEmpty() ? db->lastError() : err);
      ok = false;
    };
    auto count = [&](const QString& sql, const SqlParams& params) -> int {
      Recordset rs = Recordset::Query(*db, sql, params);
      if (!rs.ok()) {
        err = rs.error();
        fail(QStringLiteral("count"));
        return 0;
      }
      return rs.EOF_() ? 0 : rs.Field(0).toInt();
    };
    if (!tx.active()) fail(QStringLiteral("begin"));

    const bool correct = a.flag == QLatin1String("0");
    if (ok) {
      Recordset rs = Recordset::Query(*db, QStringLiteral("select VISITED from course.unittree where UNITID = ?"),
                                      {a.qcode});
      if (!rs.ok()) {
        err = rs.error();
        fail(QStringLiteral("unittree"));
      } else {
        out.oldState = rs.EOF_() ? QString() : rs.Field(QStringLiteral("VISITED")).trimmed();
      }
    }
    out.newState = NewProgressState(out.oldState, a.flag);
    out.uploadText = correct ? a.sentence : a.recordedText;
    const QString date = SqlDate(QDateTime(a.date.date(), QTime(0, 0)));

    if (ok && correct) {
      const int n = count(QStringLiteral("select count(*) from UserSntn where Sentence = ? and qcode = ?"),
                          {a.sentence, a.qcode});
      if (ok && n < 1 &&
          !db->exec(QStringLiteral("insert into UserSntn values (?, ?, ?, ?)"), {a.id, a.qcode, a.sentence, date}, &err))
        fail(QStringLiteral("UserSntn"));
    } else if (ok) {
      if (!db->exec(QStringLiteral("insert into errsentence values (?, ?, ?, ?, 'N')"),
                    {a.id, a.recordedText, a.errCode, date}, &err))
        fail(QStringLiteral("errsentence"));
      if (ok) {
        const int n = count(QStringLiteral("select count(*) from mistakes where Errcode = ?"), {a.errCode});
        if (ok) {
          const bool done =
              n > 0 ? db->exec(QStringLiteral("update mistakes set times = times + 1 where Errcode = ?"), {a.errCode}, &err)
                    : db->exec(QStringLiteral("insert into mistakes values (?, 1)"), {a.errCode}, &err);
          if (!done) fail(QStringLiteral("mistakes"));
        }
      }
    }
    if (ok)
      out.openSiblings = count(QStringLiteral("select count(*) from course.unittree where PARENT = ? and "
                                              "(VISITED = '1' or VISITED = '2') and UNITID <> ?"),
                               {a.unitId, a.qcode});
    if (ok && out.newState != out.oldState &&
        !db->exec(QStringLiteral("update course.unittree set VISITED = ? where UNITID = ?"), {out.newState, a.qcode},
                  &err))
      fail(QStringLiteral("unittree update"));
    if (ok) {
      uploadqueue::Upload up;
      up.pno = a.pno;
      up.pass = a.pass;
      up.courseId = a.courseId;
      up.qcode = a.qcode;
      up.flag = out.newState;
      up.sentence = out.uploadText;
      up.errCode = a.errCode;
      if (!uploadqueue::Enqueue(*db, up, &out.uploadSeq, &err)) fail(QStringLiteral("upload queue"));
    }
    if (ok && !tx.commit()) {
      err.clear();
      fail(QStringLiteral("commit"));
    }
  }
  db->exec(QStringLiteral("DETACH DATABASE queue"));
  db->exec(QStringLiteral("DETACH DATABASE course"));
  out.ok = ok;
  return out;
}

void PushQuizHistory(int quizNo) {
  ++giQuizHistoryCount;
  if (giQuizHistoryCount > 20) {
    for (int i = 2; i <= 20; ++i) giQuizHistory[i - 1] = giQuizHistory[i];
    giQuizHistoryCount = 20;
  }
  giQuizHistory[giQuizHistoryCount] = static_cast<short>(quizNo);
  giQuizHistoryPos = giQuizHistoryCount;
}

// ---- the upload ---------------------------------------------------------

QByteArray BuildUploadBody(const QString& pno, const QString& pass, const QString& courseId, const QString& qcode,
                           const QString& flag, const QString& sentence, const QString& errCode) {
  return uploadqueue::BuildUploadBody(pno, pass, courseId, qcode, flag, sentence, errCode);
}

QString InsertSentenceProc(const QString& pPNO, const QString& pPass, const QString& pCourseId,
                           const QString& pQcode, const QString& pFlag, const QString& pSentence,
                           const QString& pErrcode) {
  if (!IsServerOnline()) {
    Trace(QStringLiteral("upload offline"));
    return kConnectFailed;
  }
  uploadqueue::Upload u;
  u.pno = pPNO;
  u.pass = pPass;
  u.courseId = pCourseId;
  u.qcode = pQcode;
  u.flag = pFlag;
  u.sentence = pSentence;
  u.errCode = pErrcode;
  const HttpResponse res = SendWaiting(SharedHttp(), uploadqueue::UploadRequest(gsMainServerURL, u));
  if (uploadqueue::JudgeUploadReply(res) == uploadqueue::UploadReply::Delivered) return QStringLiteral("OK_FINISH");
  const QString text = res.ok ? Bytes2Bstr(res.body).trimmed() : QString();
  return text.startsWith(QLatin1String("ERR")) && res.status >= 200 && res.status <= 299 ? text : kConnectFailed;
}

// ---- result-page links --------------------------------------------------

LinkDecision ClassifyResultLink(const QString& url) {
  LinkDecision d;
  if (url.left(4).compare(QLatin1String("cmd:"), Qt::CaseInsensitive) == 0) {
    d.action = LinkAction::ErrorExamples;
    d.code = QString(url).remove(QStringLiteral("cmd:errcode:"));
    return d;
  }
  // "rem:" addresses have no handler here; letting one through would hand
  // an unknown scheme to the desktop, so all of them stop, "rem:clear" too.
  if (url.left(4).compare(QLatin1String("rem:"), Qt::CaseInsensitive) == 0) {
    d.action = LinkAction::Cancel;
    return d;
  }
  static const QStringList inside = {"http", "https", "about", "file", "data", "blob"};
  const QString scheme = QUrl(url).scheme().toLower();
  d.action = inside.contains(scheme) ? LinkAction::Navigate : LinkAction::Cancel;
  return d;
}

std::function<void(const QString& code)>& ErrorExamplesHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

// ---- the whole check ----------------------------------------------------

namespace {
bool g_checkRunning = false;
}

bool CheckRunning() { return g_checkRunning; }

CheckResult RunSentenceCheck(ICheckWindow& window, const QString& typedSentence, const CheckDeps& deps) {
  CheckResult res;
  // What is checked is what is recorded: never a text that the next sync
  // would split.
  const QString sentence = exercise::WithoutSyncSeparators(typedSentence);
  if (g_checkRunning) {
    Trace(QStringLiteral("engine check refused: one is running"));
    return res;
  }
  g_checkRunning = true;
  struct Running {
    ~Running() { g_checkRunning = false; }
  } running;
  res.started = true;

  KillApp(QStringLiteral("synteq2.exe"));
  window.showProgress();
  window.setChecking(true);

  const QString qcode = QString(gsNowNodeKey).remove(QStringLiteral("QUIZ_"));
  res.localVerdict = deps.localVerdict ? deps.localVerdict(sentence) : QStringLiteral("NG|0|");
  Trace("engine check " + qcode + " local " + res.localVerdict);
  QString flag;
  QString errCode;
  QString recordedText;
  bool answered = false;
  if (res.localVerdict.left(2) == QLatin1String("OK")) {
    flag = QStringLiteral("0");
    answered = true;
  } else {
    flag = QString::number(res.localVerdict.section('|', 1, 1).trimmed().toInt() + 1);
    const QString token = MakeRequestToken(deps.random ? deps.random : DefaultRandom());
    const QByteArray body = BuildEngineRequestBody(gsPno, sentence, flag, token, qcode);
    window.stopHintFlash();
    window.showProgress();

    window.startEngineTicks();
    ExchangeResult ex;
    {
      // The learner may give up the wait (Escape, the notice's close
      // picture); it ends as the time-out does, without its message.
      WaitCancel cancel({window.cancelPicture()});
      ex = RunEngineExchange(body, [&window] { return window.engineTicks(); }, deps.timing,
                             deps.transport ? *deps.transport : DefaultTransport());
    }
    window.stopEngineTicks();
    // The engine's settings file takes the sentence, its exercise and the
    // engine's code ("0" when it gave none, so that feedback from the
    // toolbar names them), written once whatever the outcome.
    const bool engineAnswered = !ex.cancelled && !ex.networkDown && ex.answered;
    const QString engineCode = engineAnswered ? GetEngineErrCode(ex.answer.errCode) : QString();
    ResetRegistrySet(QStringLiteral("RESET"),
                     {{QStringLiteral("sentence"), sentence},
                      {QStringLiteral("qcode"), qcode},
                      {QStringLiteral("errcode"), engineCode.isEmpty() ? QStringLiteral("0") : engineCode}});
    if (ex.cancelled) {
      res.cancelled = true;
      Trace(QStringLiteral("engine check cancelled"));
    } else if (ex.networkDown) {
      // No way to the engine at all: waiting cannot help, and it is the
      // network, not the engine, that the learner is to look at.
      res.networkDown = true;
      Trace(QStringLiteral("engine check: network down"));
      window.clearResultPage();
      MessageBoxWait(QStringLiteral("1"), 1, QStringLiteral("OK"), QStringLiteral("1"));
    } else if (!ex.answered) {
      res.timedOut = true;
      Trace(QStringLiteral("engine check timed out"));
      window.clearResultPage();
      MessageBoxWait(QStringLiteral("39"), 1, QStringLiteral("OK"), QStringLiteral("1"));
    } else {
      answered = true;
      flag = ex.answer.cls;
      errCode = engineCode;
      if (!ex.answer.pagePath.isEmpty()) {
        res.resultUrl = gsWebEngineURL + ex.answer.pagePath;
        window.showResultPage(res.resultUrl);
        DoEvents();
      }
      // The text read back from the settings file, trimmed as the file's
      // reader trims every value; a file that cannot be read gives the
      // sentence, trimmed alike.
      recordedText = SetFileValue(gsRegistrySetFile, QStringLiteral("R"), QStringLiteral("sentence"), QString());
      if (recordedText.isEmpty()) recordedText = sentence.trimmed();
      recordedText.replace(QChar('\''), QChar(0x2019));
      recordedText = exercise::WithoutSyncSeparators(recordedText);
    }
  }

  bool recorded = false;
  if (answered) {
    AttemptRecord rec;
    rec.qcode = qcode;
    rec.unitId = gsNowUnitId;
    rec.sentence = QString(sentence).replace(QChar('\''), QChar(0x2019));
    rec.recordedText = recordedText;
    rec.flag = flag;
    rec.errCode = errCode;
    rec.id = GetUniqueNo();
    rec.date = Now();
    rec.pno = gsPno;
    rec.pass = gsPassword;
    rec.courseId = gsCourseId;
    const quint64 fullBefore = DiskFullCount();
    RecordOutcome out = RecordAttempt(rec, gsConnUser, gsConnCourse);
    // A damaged user database or upload queue is put aside for a fresh
    // one, and the attempt is written there: it is never lost to a damaged
    // file. Each of the two is mended at most once.
    for (int mends = 0; !out.ok && mends < 2; ++mends) {
      uploadqueue::QueueRepair repair;
      if (ReplaceDamagedUserDatabase(gsConnUser, gsCourseId)) {
        Trace("engine check: " + out.error + "; user database replaced");
        MessageBoxWait(kUserDatabaseReplaced, 1, QStringLiteral("OK"), QStringLiteral("1"));
      } else if (uploadqueue::ReplaceDamagedQueue(&repair)) {
        Trace("engine check: " + out.error + "; upload queue replaced");
        uploadqueue::TellQueueReplaced(repair);
      } else {
        break;
      }
      out = RecordAttempt(rec, gsConnUser, gsConnCourse);
    }
    if (!out.ok) {
      Trace("engine check not recorded: " + out.error);
      // On a full disk another try cannot help: the learner is to free
      // some space.
      if (DiskFullCount() != fullBefore)
        TellDiskFull();
      else
        MessageBoxWait(QStringLiteral("1004"), 1, QStringLiteral("OK"), QStringLiteral("1"));
    } else {
      recorded = true;
      Trace("engine check recorded " + qcode + " flag " + flag + " state " + out.newState);
      // The upload is on disk with the record; sending it never holds
      // the learner.
      Trace(QStringLiteral("upload queued %1").arg(out.uploadSeq));
      if (deps.sendQueued)
        deps.sendQueued();
      else
        uploadqueue::SendQueued();
      PushQuizHistory(giNowQuizNo);
      window.setTreeNowSelect(giNowQuizNo);
      if (flag == QLatin1String("0")) {
        window.setTreeIcon(giNowQuizNo, 5, 5);
        if (out.openSiblings == 0) window.setTreeIcon(giNowQuizCount, 8, 8);
      } else {
        window.setTreeIcon(giNowQuizNo, 6, 6);
      }
      gbProgressDirty = true;
    }
  }
  res.flag = flag;
  res.errCode = errCode;
  res.recorded = recorded;

  // Every ending gives the window back.
  window.afterCheck();
  window.setChecking(false);
  window.showStatus(res.localVerdict);
  if (recorded && flag == QLatin1String("0")) {
    MessageBoxWait(QStringLiteral("1003"), 1, QStringLiteral("OK"), QStringLiteral("0"));
    window.openNextNode();
    DoEvents();
  } else {
    window.backToAnswer();
  }
  return res;
}

}  // namespace enginecheck
