// Prints the table of faults, a line each: the identifier and the front ends whose words it has
// ("matlab", "python"), for the tests that hold the help files and the README to it.
#include <cstdio>

#include "call.h"

int main() {
  for (int f = 0; f <= (int)orvane::Fault::Internal; ++f) {
    const orvane::FaultText& t = orvane::fault_text((orvane::Fault)f);
    std::printf("%s%s%s\n", t.id ? t.id : "-", t.matlab ? " matlab" : "",
                t.python ? " python" : "");
  }
  return 0;
}
