/*
 * Restores a playable copy of a recitation file: the source bytes are read, reordered in place,
 * then written to the target.
 */
#include "exercise/mediaencrypt.h"

#include "platform/files.h"

#include <algorithm>

void MediaReorder(QByteArray& data) {
  // 0-based indexes 0, 2, ..., 4094 are the 1-based positions 1, 3, ..., 4095.
  const qsizetype end = std::min<qsizetype>(data.size(), 4095);
  if (end <= 0) return;
  // A buffer of 5 bytes gives count 3, the indexes 0, 2 and 4.
  const qsizetype count = (end + 1) / 2;  // odd positions present
  char* p = data.data();
  // Swapping from both ends inward until they meet reverses those indexes, each pair once.
  for (qsizetype i = 0, j = count - 1; i < j; ++i, --j) std::swap(p[2 * i], p[2 * j]);
}

bool MediaDecode(const QString& source, const QString& target) {
  QByteArray data;
  if (!ReadAllBytes(source, &data, kListFileLimit)) return false;
  MediaReorder(data);
  return WriteAllBytesAtomic(target, data);
}
