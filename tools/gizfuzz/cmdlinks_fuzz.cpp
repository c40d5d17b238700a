// Fuzz target for the "cmd:" links of the program's pages: the result
// page's error-code links, the answer viewer's tabs and sound, and the
// course catalogue's install links. A link either names something the
// program knows or is ignored.
#include "dialogs/classdownload.h"
#include "exercise/answerview.h"
#include "exercise/enginecheck.h"
#include "tools/gizfuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const QString& url : {fuzzinput::Utf8(data, size), QStringLiteral("cmd:") + fuzzinput::Utf8(data, size)}) {
    enginecheck::ClassifyResultLink(url);
    answerview::RouteAnswerLink(url);
    const CatalogueLink link = ParseCatalogueLink(url);
    // Only a plain course code may reach the install.
    const bool install = link.kind == CatalogueLink::Kind::Install || link.kind == CatalogueLink::Kind::Reinstall;
    if (install && !IsCourseCode(link.code)) __builtin_trap();
  }
  return 0;
}
