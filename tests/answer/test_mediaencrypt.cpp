/*
 * Checks that MediaReorder keeps the length, reverses the bytes at even 0-based offsets below 4095
 * and leaves all others in place, so applying it twice restores the input; and that MediaDecode
 * writes the reordered source over an existing target, failing without creating one when the
 * source is missing.
 */
#include "exercise/mediaencrypt.h"
#include "platform/files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Byte values follow i*7+3, so neighbouring bytes differ and any move shows.
QByteArray Pattern(int size) {
  QByteArray b(size, '\0');
  for (int i = 0; i < size; ++i) b[i] = static_cast<char>((i * 7 + 3) & 0xff);
  return b;
}

TEST(MediaReorder, SizesKeepLengthMoveOnlyOddPositionsAndUndoThemselves) {
  // Sizes straddle the 4095 bound and include empty and one-byte inputs.
  for (int size : {0, 1, 2, 3, 4095, 4096, 4097, 10000}) {
    SCOPED_TRACE(size);
    const QByteArray original = Pattern(size);
    QByteArray once = original;
    MediaReorder(once);
    ASSERT_EQ(once.size(), original.size());
    // For size 5, odd is 3, so offsets 0, 2 and 4 take the bytes from offsets 4, 2 and 0.
    const int odd = (std::min(size, 4095) + 1) / 2;  // 1-based odd positions present
    for (int i = 0; i < size; ++i) {
      if (i % 2 == 1 || i >= 4095) {
        EXPECT_EQ(once[i], original[i]) << "even position or past 4095 moved: " << i;
      } else {
        const int k = i / 2;  // k-th odd position from the front takes the k-th from the back
        EXPECT_EQ(once[i], original[2 * (odd - 1 - k)]) << i;
      }
    }
    QByteArray twice = once;
    MediaReorder(twice);
    EXPECT_EQ(twice, original);
  }
}

TEST(MediaDecode, CopiesAndReordersAndLeavesNothingForAMissingSource) {
  QTemporaryDir dir;
  const QString src = dir.filePath("a.xp3"), dst = dir.filePath("a.mp3");
  const QByteArray original = Pattern(5000);
  ASSERT_TRUE(WriteAllBytesAtomic(src, original));
  ASSERT_TRUE(WriteAllBytesAtomic(dst, "old target, longer than nothing"));
  ASSERT_TRUE(MediaDecode(src, dst));
  QByteArray decoded;
  ASSERT_TRUE(ReadAllBytes(dst, &decoded, kListFileLimit));
  QByteArray expected = original;
  MediaReorder(expected);
  EXPECT_EQ(decoded, expected);

  EXPECT_FALSE(MediaDecode(dir.filePath("missing.xp3"), dir.filePath("m.mp3")));
  EXPECT_FALSE(FileExists(dir.filePath("m.mp3")));
}

}  // namespace
