// Writes the example package that the README's demo imports:
//   feedsmith-example-ipa OUTPUT.ipa
#include <cstdio>
#include <exception>

#include "fixtures/example_app.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: %s OUTPUT.ipa\n", argv[0]);
    return 64;
  }
  try {
    feedsmith::testing::writeExampleIpa(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
