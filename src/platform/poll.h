// Stopping a design promptly: its threads count the work they do, the host is asked about every
// millisecond of it from the thread of the host's call, and every thread learns of a stop within
// some tens of microseconds of its own work.
#ifndef ORVANE_POLL_H
#define ORVANE_POLL_H

#include <atomic>
#include <cstdint>
#include <stdexcept>

namespace orvane {

// Thrown by a design that stopped because the host asked it to, once every thread it started has
// been joined and every block it took released.
struct Interrupted : std::runtime_error {
  Interrupted() : std::runtime_error("The design was interrupted.") {}
};

// Whether a design is to stop, shared by its threads. Only the thread that made the outermost
// stop asks the host (MATLAB's and Python's polls belong to the thread of the host's call).
class Stop {
public:
  // A design's own stop, asking `interrupted` (null: never); or, with `within`, the stop of a
  // design that runs inside another's team (a member's share of a batch): it stops with that one
  // and asks the host only through it.
  explicit Stop(bool (*interrupted)(), Stop* within = nullptr);
  Stop(const Stop&) = delete;
  Stop& operator=(const Stop&) = delete;

  // True once this design, or the one it runs within, is to stop.
  bool stopped() const {
    return raised_.load(std::memory_order_relaxed) || (within_ && within_->stopped());
  }
  // Stops the design: each of its threads leaves at its next look (Poll) or wait (Team::sync).
  void raise() { raised_.store(true, std::memory_order_relaxed); }
  // On the thread that made the outermost stop, once a millisecond has passed since it last did,
  // asks the host and raises the stop when the host says so; elsewhere only looks. What the
  // host's poll throws (Octave's own answer to SIGTERM) raises the stop and propagates. True when
  // stopped.
  bool ask();

private:
  bool (*interrupted_)();
  Stop* within_;
  std::uintptr_t owner_;  // the thread that made it
  std::int64_t next_ask_; // clock_ns() from which the owner asks again; the owner's alone
  std::atomic<bool> raised_{false};
};

// Work counted between looks at the stop: some 65 µs of one core's work.
const std::int64_t kPollUnits = std::int64_t(1) << 16;

// One thread's count of the work it does for a design, and its looks at the design's stop.
class Poll {
public:
  explicit Poll(Stop& stop) : stop_(&stop) {}
  // Counts `units` of work done, a unit being about a nanosecond of one core's work (a path
  // counts its loops by what it knows of their cost); every kPollUnits of them, looks.
  void count(std::int64_t units) {
    left_ -= units;
    if (left_ < 0) look();
  }
  // Looks at the stop now (Stop::ask): throws Interrupted when it is raised.
  void look();
  Stop& stop() const { return *stop_; }

private:
  Stop* stop_;
  std::int64_t left_ = kPollUnits;
};

} // namespace orvane

#endif
