// Course pages of the stand-in service.
#include "service/service.h"

namespace service {

void RegisterCoursePages(Service& s) { (void)s; }

}  // namespace service
