// Sync pages of the stand-in service.
#include "service/service.h"

namespace service {

void RegisterSyncPages(Service& s) { (void)s; }

}  // namespace service
