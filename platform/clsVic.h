#pragma once
// The download class: one URL into one file, synchronous, raising its
// events on the calling (window) thread during the call. Window events
// are pumped at every progress step, so a handler may call KillVic in the
// middle of a download. Owners connect to the signals they want.
//
// Calling order: StartTheStinkinDownLoad raises VicDLStart, any number of
// VicDLProg (only when the total is known), then exactly one of VicDLDone
// or VicDLCrash. KillVic raises VicDLCancelled at once; the download then
// ends with VicDLCrash(E_ABORT, ..., Cancelled = true).
//
// Builds on Qt Core and libcurl only, so the updater links it too.
#include "platform/download.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Result codes reported with VicDLCrash.
namespace vic {
constexpr int kAbort = static_cast<int>(0x80004004u);            // E_ABORT: KillVic
constexpr int kInvalidUrl = static_cast<int>(0x800C0002u);
constexpr int kCannotConnect = static_cast<int>(0x800C0004u);
constexpr int kResourceNotFound = static_cast<int>(0x800C0005u);
constexpr int kFileNotFound = static_cast<int>(0x800C0006u);
constexpr int kDataNotAvailable = static_cast<int>(0x800C0007u);
constexpr int kDownloadFailure = static_cast<int>(0x800C0008u);
constexpr int kAuthenticationFailure = static_cast<int>(0x800C0009u);
constexpr int kConnectionTimeout = static_cast<int>(0x800C000Bu);
constexpr int kInvalidRequest = static_cast<int>(0x800C000Cu);
constexpr int kUnknownProtocol = static_cast<int>(0x800C000Du);
constexpr int kSecurityProblem = static_cast<int>(0x800C000Eu);
constexpr int kCannotLoadData = static_cast<int>(0x800C000Fu);
constexpr int kRedirectFailed = static_cast<int>(0x800C0014u);
// The system's codes for a full disk and a file over its size limit: the
// owner tells the learner what to do instead of a transfer error.
constexpr int kDiskFull = static_cast<int>(0x80070070u);
constexpr int kTooLarge = static_cast<int>(0x800700DFu);

// The one fixed map from a transfer's outcome to the result code above
// (0 for success).
int ResultCodeFor(const DownloadOutcome& outcome);
}  // namespace vic

class clsVic : public QObject {
  Q_OBJECT
 public:
  explicit clsVic(QObject* parent = nullptr);
  ~clsVic() override;

  // True when the download succeeded, false when it failed, and no value
  // (Empty) when a download of this object is still running: then nothing
  // is started and the running one is left alone.
  std::optional<bool> StartTheStinkinDownLoad(QString File2DownLoad, QString File2Save);
  // Cancels the running download (nothing to cancel is no error) and
  // raises VicDLCancelled in every case.
  void KillVic();
  // There is no URL cache here: nothing is ever deleted, the answer is 0.
  int DeleteVicCache(const QString& Filename);

  // English text of a result code; "Unknown." for every code not listed.
  static QString GetErrorText(int hresult);

  // True from VicDLStart until the download has ended or KillVic ran.
  bool IsBinding() const { return m_binding != nullptr; }

  // Transfer settings (tests shorten the stall time).
  DownloadOptions options;
  // Optional log line sink; the main program leaves it empty.
  std::function<void(const QString&)> LogHook;

 signals:
  void VicDLStart();
  void VicDLDone();
  void VicDLCrash(int VicErrNum, QString VicErrDescr, bool Cancelled);
  void VicDLCancelled();
  void VicDLProg(int VicBytesIn, int VicTotalBytes);

 private:
  struct Binding {
    bool abortRequested = false;
  };
  void OnStartBinding(const std::shared_ptr<Binding>& binding);
  void OnProgress(qint64 bytesIn, qint64 total);
  void OnStopBinding(int hresult);
  void Log(const QString& line);

  // The download in progress; empty when idle.
  std::shared_ptr<Binding> m_binding;
  qint64 lastReported_ = -1;
  bool dataLogged_ = false;  // the data line was logged for this download
};
