// Engine pages of the stand-in service.
#include "service/service.h"

namespace service {

void RegisterEnginePages(Service& s) { (void)s; }

}  // namespace service
