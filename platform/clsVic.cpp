#include "platform/clsVic.h"

#include "platform/pump.h"

#include <QPointer>
#include <curl/curl.h>
#include <limits>

namespace vic {

// Transport failures and their result codes:
//   HTTP 404 or 410                      -> File Not Found
//   HTTP 401 or 407                      -> Authentication Failure
//   HTTP 403                             -> Security Problem
//   any other HTTP status >= 400         -> Invalid Request (4xx) / Download Failure (5xx)
//   malformed URL                        -> Invalid URL
//   protocol other than http(s)          -> Unknown Protocol
//   host name not resolved               -> Resource Not Found
//   connection refused or unreachable    -> Cannot Connect
//   time-out (connect, or a stall)       -> Connection Timeout
//   TLS and certificate failures         -> Security Problem
//   too many redirects                   -> Redirect Failed
//   nothing received at all              -> Data Not Available
//   target file not writable             -> Cannot Load Data
//   no room on the disk                  -> the system's disk-full code
//   larger than the owner's limit        -> the system's file-too-large code
//   cut short, receive errors, the rest  -> Download Failure
//   KillVic                              -> E_ABORT
int ResultCodeFor(const DownloadOutcome& o) {
  using K = DownloadOutcome::Kind;
  switch (o.kind) {
    case K::Ok:
      return 0;
    case K::Aborted:
      return kAbort;
    case K::LocalFile:
      return kCannotLoadData;
    case K::DiskFull:
      return kDiskFull;
    case K::TooLarge:
      return kTooLarge;
    case K::HttpStatus:
      if (o.httpStatus == 404 || o.httpStatus == 410) return kFileNotFound;
      if (o.httpStatus == 401 || o.httpStatus == 407) return kAuthenticationFailure;
      if (o.httpStatus == 403) return kSecurityProblem;
      return o.httpStatus < 500 ? kInvalidRequest : kDownloadFailure;
    case K::Transport:
      break;
  }
  switch (static_cast<CURLcode>(o.curlCode)) {
    case CURLE_URL_MALFORMAT:
      return kInvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kUnknownProtocol;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kResourceNotFound;
    case CURLE_COULDNT_CONNECT:
      return kCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return kConnectionTimeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return kSecurityProblem;
    case CURLE_TOO_MANY_REDIRECTS:
      return kRedirectFailed;
    case CURLE_GOT_NOTHING:
      return kDataNotAvailable;
    case CURLE_WRITE_ERROR:
      return kCannotLoadData;
    default:
      return kDownloadFailure;
  }
}

}  // namespace vic

clsVic::clsVic(QObject* parent) : QObject(parent) {}

clsVic::~clsVic() {
  // An owner that goes away mid-download stops the transfer.
  if (m_binding) m_binding->abortRequested = true;
}

std::optional<bool> clsVic::StartTheStinkinDownLoad(QString File2DownLoad, QString File2Save) {
  if (m_binding) return std::nullopt;
  auto binding = std::make_shared<Binding>();
  lastReported_ = -1;
  DownloadHooks hooks;
  hooks.started = [this, binding] { OnStartBinding(binding); };
  hooks.progress = [this, binding](qint64 in, qint64 total) {
    // Once the owner deleted this object the transfer only winds down.
    if (!binding->abortRequested) OnProgress(in, total);
  };
  // The flag belongs to this download even after KillVic let go of it.
  hooks.abortRequested = [binding] { return binding->abortRequested; };
  QPointer<clsVic> self(this);
  const DownloadOptions settings = options;  // nothing of this object is read during the transfer
  const DownloadOutcome outcome = DownloadUrlToFile(File2DownLoad, File2Save, hooks, settings);
  // An owner that deleted this object from a handler gets no more events.
  if (!self) return false;
  const int hresult = vic::ResultCodeFor(outcome);
  OnStopBinding(hresult);
  return hresult == 0;
}

void clsVic::KillVic() {
  if (m_binding)
    m_binding->abortRequested = true;
  else  // nothing to abort; the error is ignored (and logged where a log is kept)
    Log(QStringLiteral("Binding Error Ignored"));
  emit VicDLCancelled();
  m_binding.reset();
}

int clsVic::DeleteVicCache(const QString&) { return 0; }

// The log lines of the binding's callbacks (the updater keeps a log; the
// main program leaves LogHook empty) come once per download, around its
// start, not once per chunk.
void clsVic::OnStartBinding(const std::shared_ptr<Binding>& binding) {
  Log(QStringLiteral("回應事件呼叫 GetBindInfo"));
  m_binding = binding;
  dataLogged_ = false;
  emit VicDLStart();
  Log(QStringLiteral("回應事件呼叫 GetPriority."));
}

void clsVic::OnProgress(qint64 bytesIn, qint64 total) {
  // The events carry 32-bit counts; a zero total (unknown) raises none.
  constexpr qint64 kMax = std::numeric_limits<int>::max();
  if (bytesIn > 0 && !dataLogged_) {
    dataLogged_ = true;
    Log(QStringLiteral("回應事件呼叫 OnDataAvailable."));
  }
  if (total > 0 && bytesIn != lastReported_) {
    lastReported_ = bytesIn;
    emit VicDLProg(static_cast<int>(std::min(bytesIn, kMax)), static_cast<int>(std::min(total, kMax)));
  }
  DoEvents();
}

void clsVic::OnStopBinding(int hresult) {
  if (hresult == 0 || hresult == 1) {
    emit VicDLDone();
  } else {
    const bool cancelled = m_binding == nullptr;
    emit VicDLCrash(hresult, GetErrorText(hresult), cancelled);
  }
  m_binding.reset();
}

void clsVic::Log(const QString& line) {
  if (LogHook) LogHook(line);
}

QString clsVic::GetErrorText(int hresult) {
  switch (static_cast<unsigned>(hresult)) {
    case 0x800C0002u: return QStringLiteral("Invalid URL.");
    case 0x800C0003u: return QStringLiteral("No Session.");
    case 0x800C0004u: return QStringLiteral("Cannot Connect");
    case 0x800C0005u: return QStringLiteral("Resource Not Found.");
    case 0x800C0006u: return QStringLiteral("File Not Found.");
    case 0x800C0007u: return QStringLiteral("Data Not Available.");
    case 0x800C0008u: return QStringLiteral("Download Failure.");
    case 0x800C0009u: return QStringLiteral("Authentication Failure.");
    case 0x800C000Au: return QStringLiteral("No Valid Media.");
    case 0x800C000Bu: return QStringLiteral("Connection Timeout.");
    case 0x800C000Cu: return QStringLiteral("Invalid Request.");
    case 0x800C000Du: return QStringLiteral("Unknown Protocol.");
    case 0x800C000Eu: return QStringLiteral("Security Problem.");
    case 0x800C000Fu: return QStringLiteral("Cannot Load Data.");
    case 0x800C0010u: return QStringLiteral("Cannot Instantiate Object.");
    case 0x800C0011u: return QStringLiteral("Default Action.");
    case 0x800C0013u: return QStringLiteral("QueryOption Unknown.");
    case 0x800C0014u: return QStringLiteral("Redirect Failed.");
    case 0x800C0015u: return QStringLiteral("Redirect To Dir.");
    case 0x800C0016u: return QStringLiteral("Cannot Lock Request.");
    case 0x800C0100u: return QStringLiteral("Code Download Declined.");
    case 0x800C0200u: return QStringLiteral("Result Dispatched.");
    case 0x800C0300u: return QStringLiteral("Cannot Replace SFP File.");
    default: return QStringLiteral("Unknown.");
  }
}
