// Stand-in for the grammar engine's local checker program. Sentences are
// judged by the web engine; this file only has to exist and carry a version.
#include <cstdio>

int main() {
  std::puts("synteq2 checker stand-in");
  return 0;
}
