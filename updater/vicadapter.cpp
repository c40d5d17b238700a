// The updater's download object: the program's own download class, with
// its log hook writing the callback lines into the updater's log, and the
// updater's size limit.
#include "platform/clsVic.h"
#include "updater/frmDownload.h"
#include "updater/updateprocedure.h"

namespace {
class UpdaterVic : public IVicDownload {
 public:
  explicit UpdaterVic(std::function<void(const QString&)> log) {
    vic_.LogHook = std::move(log);
    // No server can fill the disk: a body past the largest package, or one
    // the disk has no room for, is cut off.
    vic_.options.maxBytes = kMaxUpdateDownloadBytes;
    QObject::connect(&vic_, &clsVic::VicDLStart, [this] { if (VicDLStart) VicDLStart(); });
    QObject::connect(&vic_, &clsVic::VicDLDone, [this] { if (VicDLDone) VicDLDone(); });
    QObject::connect(&vic_, &clsVic::VicDLCrash, [this](int n, const QString& t, bool c) {
      if (VicDLCrash) VicDLCrash(n, t, c);
    });
    QObject::connect(&vic_, &clsVic::VicDLCancelled, [this] { if (VicDLCancelled) VicDLCancelled(); });
    QObject::connect(&vic_, &clsVic::VicDLProg, [this](int in, int total) {
      if (VicDLProg) VicDLProg(in, total);
    });
  }
  std::optional<bool> StartTheStinkinDownLoad(const QString& url, const QString& file) override {
    return vic_.StartTheStinkinDownLoad(url, file);
  }
  void KillVic() override { vic_.KillVic(); }
  int DeleteVicCache(const QString& url) override { return vic_.DeleteVicCache(url); }

 private:
  clsVic vic_;
};
}  // namespace

std::unique_ptr<IVicDownload> MakeVicDownload(std::function<void(const QString&)> log) {
  return std::make_unique<UpdaterVic>(std::move(log));
}

std::unique_ptr<IVicDownload> MakeUpdaterDownload(frmDownload* owner) {
  return MakeVicDownload([owner](const QString& line) { owner->Log(line); });
}
