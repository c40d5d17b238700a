#pragma once
// Small packages for the updater's tests: well-formed ones of an exact
// size, and hand-made ones with an entry that leaves its folder.
#include "platform/gizformat.h"
#include "tests/support/testenv.h"

#include <QFileInfo>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace pkgfix {

inline QString Stub() { return testenv::ToolsDir() + "/gizstub"; }

inline bool Write(const QString& out, const std::vector<giz::Entry>& entries, const QString& stub = Stub()) {
  std::string err;
  return giz::WritePackage(stub.toStdString(), out.toStdString(), entries, &err);
}

// A package of exactly totalBytes, padded by an extra entry. Its front is
// a few bytes instead of the extractor, which is bigger than the sizes
// tested; the updater unpacks packages itself and never runs an update.
inline bool WriteOfSize(const QString& out, qint64 totalBytes, std::vector<giz::Entry> entries = {}) {
  const QString stub = out + ".stub";
  testenv::WriteFile(stub, "#!stub\n");
  const auto Write = [&](const QString& o, const std::vector<giz::Entry>& e) { return pkgfix::Write(o, e, stub); };
  entries.push_back({"pad.bin", 0644, std::string()});
  if (!Write(out, entries)) return false;
  const qint64 overhead = QFileInfo(out).size();
  if (overhead > totalBytes) return false;
  entries.back().data.assign(static_cast<size_t>(totalBytes - overhead), 'x');
  return Write(out, entries) && QFileInfo(out).size() == totalBytes;
}

// The format written by hand, so that a path the writer might refuse can
// still be put in a package.
inline void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
inline void PutU64(std::string& s, uint64_t v) {
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
inline void WriteRaw(const QString& out, const std::vector<giz::Entry>& entries) {
  std::string all = testenv::ReadFile(Stub()).toStdString();
  const uint64_t offset = all.size();
  for (const giz::Entry& e : entries) {
    PutU32(all, static_cast<uint32_t>(e.path.size()));
    all += e.path;
    PutU32(all, e.mode);
    std::string data = e.data;
    PutU64(all, data.size());
    all += data;
  }
  PutU64(all, offset);
  PutU64(all, entries.size());
  all.append("LXGIZ01\n", 8);
  testenv::WriteFile(out, QByteArray::fromStdString(all));
}

}  // namespace pkgfix
