// Fuzz target for the enciphered lesson pages (<tag>.xtm): any bytes are
// deciphered and made into the page the pane shows, from memory and from
// a page file. A page enciphered with any valid key comes back as it was.
#include "foundation/digest.h"
#include "mainwindow/lessonpage.h"
#include "platform/big5.h"
#include "tools/gizfuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = FromBig5(fuzzinput::Bytes(data, size));
  const QString decoded = HtmlDecode(text);
  PrepareLessonHtml(decoded, QStringLiteral("/work/ENG101"));
  PrepareLessonHtml(text, QStringLiteral("/work/pic/css/"));

  // The key from the first bytes, each 1..20 as the course tool writes it.
  std::array<int, 4> key{};
  for (int i = 0; i < 4; ++i) key[i] = 1 + (size > size_t(i) ? data[i] % 20 : i);
  if (HtmlDecode(HtmlScramble(text, key)) != text) __builtin_trap();

  const QString folder = fuzzinput::WorkFolder() + QStringLiteral("/course");
  fuzzinput::WriteInput(QStringLiteral("course/L1.xtm"), data, size);
  const LessonPage page = PrepareLessonPage(folder, QStringLiteral("L1"), fuzzinput::WorkFolder() + QStringLiteral("/tmp.htm"),
                                            QStringLiteral("1"));
  if (!page.ok && page.url != QLatin1String("about:blank")) __builtin_trap();
  return 0;
}
