// The gateway's shared table of cases: run in-process by the unit tests, through a loaded MEX file
// by the loaders, and in Octave; every host must give the same answers, bit for bit.
#ifndef ORVANE_CASES_GATEWAY_CASES_H
#define ORVANE_CASES_GATEWAY_CASES_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "host.h"

namespace cases {

// One argument as a host array: class, real, complex or sparse, shape, column-major values.
enum class Kind { Real, Complex, Sparse };
struct Arg {
  host::Class cls;
  Kind kind;
  int rows, cols;
  std::vector<double> values;
};

// One result slot as the host holds it after the call.
struct Slot {
  bool set = false; // false: the gateway left the slot empty
  std::size_t rows = 0, cols = 0;
  std::vector<double> values;
};

// What one call gave: its result slots and the identifiers of the warnings it raised, in order,
// or the error's identifier and message.
struct Outcome {
  bool ok = false;
  std::string id, text;
  std::vector<Slot> slots;
  std::vector<std::string> warnings;
};

// A call and the answer it must give. A channel that is its own mirror image has two optimal
// groupings with equal information; either may win by the rounding of the costs, so the mirrored
// grouping's slots are an answer too.
struct Case {
  std::string name;
  int nlhs;
  std::vector<Arg> args;
  Outcome want;
  std::vector<Slot> mirror; // empty unless the channel is mirror-symmetric
};

// The table, in a fixed order; names are unique and hold no tab.
const std::vector<Case>& gateway_cases();

// "" when got is an answer the case allows, else what differs.
std::string check(const Case& c, const Outcome& got);

// Runs the case through the stand-in host, calling gateway as a host calls mexFunction.
Outcome run(host::Gateway gateway, const Case& c);

// The case's arguments as one line for the Octave runner: name, nlhs, then each argument as
// "class kind rows cols hex,hex,...", tab-separated.
void write_inputs(std::FILE* out, const Case& c);
// The outcome as one line of a results file: name, "ok", each slot as "RxC:hex,hex,..." and each
// warning as "warning:<identifier>", or name, "error", identifier and message, tab-separated.
// Doubles are their 16 hex digits.
void write_outcome(std::FILE* out, const Case& c, const Outcome& o);
// Parses one results line into the case name and the outcome; false when it is malformed.
bool read_outcome(const std::string& line, std::string* name, Outcome* o);

} // namespace cases

#endif
