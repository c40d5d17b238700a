#pragma once
// What the update procedure needs of the download class: start one
// download (synchronous, events raised during the call), cancel it, and
// drop a URL from the download cache.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class IVicDownload {
 public:
  virtual ~IVicDownload() = default;
  // True, False, or no value when a download of this object is running.
  virtual std::optional<bool> StartTheStinkinDownLoad(const QString& url, const QString& file) = 0;
  virtual void KillVic() = 0;
  virtual int DeleteVicCache(const QString& url) = 0;

  std::function<void()> VicDLStart;
  std::function<void()> VicDLDone;
  std::function<void(int errNum, const QString& errDescr, bool cancelled)> VicDLCrash;
  std::function<void()> VicDLCancelled;
  std::function<void(qint64 bytesIn, qint64 totalBytes)> VicDLProg;
};

// The updater's download object over the program's download class, with
// the updater's size limit; log receives the class's callback lines.
std::unique_ptr<IVicDownload> MakeVicDownload(std::function<void(const QString&)> log);
