// The stop of a design and its threads' polls: the host asked by time, from its own thread.
#include "poll.h"

#include "thread.h"

namespace orvane {

namespace {

// Nanoseconds between two asks of the host: Octave's state is a load, but MATLAB's poll is a call
// into the host and Python's, when a signal came, takes the interpreter's lock.
const std::int64_t kAskNs = 1000000;

} // namespace

Stop::Stop(bool (*interrupted)(), Stop* within)
    : interrupted_(interrupted), within_(within), owner_(this_thread()), next_ask_(0) {}

bool Stop::ask() {
  if (within_) {
    within_->ask();
    return stopped();
  }
  if (!interrupted_ || stopped() || this_thread() != owner_) return stopped();
  const std::int64_t now = clock_ns();
  if (now < next_ask_) return false;
  next_ask_ = now + kAskNs;
  try {
    if (interrupted_()) raise();
  } catch (...) {
    raise();
    throw;
  }
  return stopped();
}

void Poll::look() {
  left_ = kPollUnits;
  if (stop_->ask()) throw Interrupted();
}

} // namespace orvane
