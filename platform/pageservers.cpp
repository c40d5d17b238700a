/*
 * Holds one process-wide server source; PageServers returns an empty list until one is set.
 */
#include "platform/pageservers.h"

namespace {
PageServerSource& Source() {
  static PageServerSource source;
  return source;
}
}  // namespace

void SetPageServerSource(PageServerSource source) { Source() = std::move(source); }

QStringList PageServers() { return Source() ? Source()() : QStringList(); }
