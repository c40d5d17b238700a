// The updater: downloads and runs an update or a new installer, then
// starts the program again. Its procedure is not built yet.
#include <cstdio>

int main(int argc, char** argv) {
  std::fprintf(stderr, "usage: updater <softcode>_updater|<softcode>_reinstaller <update host>\n");
  std::fprintf(stderr, "The update procedure is not available in this build.\n");
  return 2;
}
