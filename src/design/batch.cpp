// Many designs per call: independent calls checked and planned, then run, side by side on a team,
// each call made and designed on one member, so each gives the cells and the bits of its own call.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <new>

#include "call.h"
#include "team.h"
#include "thread.h"

namespace orvane {

namespace {

// The calls of a running batch, in the order they are dealt out (the largest first, so the last
// ones to finish are short), and the first fault one of them ended in.
struct Run {
  Call* const* calls;
  const std::size_t* order;
  std::size_t count;
  double* mis;
  Stop* stop;                       // the batch's: raised, no member starts another design
  std::atomic<std::size_t> next{0}; // the next design to take
  std::atomic<int> failed{-1};      // the first fault a design ended in (-1: none)
  char text[400] = {0};             // its message
};

void member_task(void* context, Team&, int) {
  Run& r = *static_cast<Run*>(context);
  for (std::size_t i = r.next.fetch_add(1); i < r.count; i = r.next.fetch_add(1)) {
    if (r.stop->stopped()) return;
    Call& call = *r.calls[r.order[i]];
    try {
      r.mis[r.order[i]] = call.run();
    } catch (const CallError& e) {
      // The first fault wins; the others stop at their next look.
      int none = -1;
      if (r.failed.compare_exchange_strong(none, (int)e.fault()))
        std::snprintf(r.text, sizeof r.text, "%s", e.what());
      r.stop->raise();
      return;
    }
  }
}

// The calls of a batch being made side by side (each call's checks and plan are a pass or two
// over its P, a tenth of its design's time at polar sizes), dealt in the order given. A fault is
// kept with its call's place and the first place's is the batch's, so the batch refuses what the
// same calls made one by one refuse; no call after a known fault is made.
struct Making {
  Making(const Request* r, Call** c, std::size_t n, Stop* s)
      : requests(r), calls(c), count(n), stop(s) {}
  const Request* requests;
  Call** calls;
  std::size_t count;
  Stop* stop;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> faulty{SIZE_MAX}; // the first place known to fail
  Lock lock;                                 // over the two below
  CallError error;                           // its fault (named: a fault of the call itself)
  bool named = false;
};

void make_task(void* context, Team&, int) {
  Making& m = *static_cast<Making*>(context);
  for (std::size_t i = m.next.fetch_add(1); i < m.count; i = m.next.fetch_add(1)) {
    if (i > m.faulty.load()) return;
    Request r = m.requests[i];
    r.threads = 1;
    r.interrupted = nullptr;
    r.within = m.stop;
    CallError error;
    bool named = true;
    try {
      m.calls[i] = new Call(r);
      continue;
    } catch (const CallError& e) {
      error = e;
    } catch (const std::bad_alloc&) {
      named = false;
    }
    m.lock.acquire();
    if (i < m.faulty.load()) {
      m.faulty.store(i);
      m.error = error;
      m.named = named;
    }
    m.lock.release();
  }
}

// Outputs a member's share of the making is worth at least: below some tenths of a millisecond
// of work, starting a thread costs more than it saves.
const double kMakingOutputs = 32768;

} // namespace

Batch::Batch(const Request* requests, std::size_t count, int threads)
    : stop_(count ? requests[0].interrupted : nullptr), count_(count) {
  words_ = count ? requests[0].words : Words::Matlab;
  try {
    calls_.calls = Block<Call*>(count);
  } catch (const std::bad_alloc&) {
    fail(Fault::OutOfMemory, words_);
  }
  calls_.made = count; // each entry null until its call is made
  const std::size_t most_threads = std::min<std::size_t>(count, (std::size_t)kMaxThreads);
  threads_ = std::max(1, std::min(available_threads(threads), (int)most_threads));
  double outputs = 0.0;
  for (std::size_t i = 0; i < count; ++i)
    outputs += (double)requests[i].P.cols;
  const int makers = (int)std::min<double>(threads_, 1.0 + outputs / kMakingOutputs);
  Making m(requests, calls_.calls.get(), count, &stop_);
  try {
    run_team(makers, stop_, make_task, &m);
  } catch (const std::bad_alloc&) {
    fail(Fault::OutOfMemory, words_);
  } catch (const Interrupted&) {
    fail(Fault::Interrupted, words_);
  }
  if (m.faulty.load() != SIZE_MAX) {
    if (!m.named) fail(Fault::OutOfMemory, words_);
    fail_in(m.error, m.faulty.load(), words_);
  }
  // Every result at once, and as many designs' storage as run at once; the call with the most
  // outputs names the batch in a refusal.
  double held = 0.0;
  std::uint64_t most = 0; // the largest design's storage: a bound on each member's
  int n = 0, k = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Call& call = *calls_.calls[i];
    held += call.held_bytes();
    most = std::max(most, call.plan().bytes);
    if (call.n() > n) {
      n = call.n();
      k = call.k();
    }
  }
  check_fits(held + (double)most * threads_ + (double)team_bytes(threads_), n, k, words_);
}

Batch::Calls::~Calls() {
  for (std::size_t i = 0; i < made; ++i)
    delete calls[i];
}

void Batch::run(double* mis) {
  Block<std::size_t> order;
  try {
    order = Block<std::size_t>(count_);
  } catch (const std::bad_alloc&) {
    fail(Fault::OutOfMemory, words_);
  }
  for (std::size_t i = 0; i < count_; ++i)
    order[i] = i;
  // The largest designs first (n k as their work), ties in the order given.
  std::stable_sort(order.get(), order.get() + count_, [this](std::size_t a, std::size_t b) {
    const Call &x = *calls_.calls[a], &y = *calls_.calls[b];
    return (double)x.n() * x.k() > (double)y.n() * y.k();
  });
  Run r{calls_.calls.get(), order.get(), count_, mis, &stop_};
  try {
    run_team(threads_, stop_, member_task, &r);
  } catch (const std::bad_alloc&) {
    fail(Fault::OutOfMemory, words_);
  } catch (const Interrupted&) {
    // The team stopped: a fault of a design, or the host's interrupt.
  }
  const int failed = r.failed.load();
  if (failed >= 0) throw CallError((Fault)failed, r.text);
  if (stop_.stopped()) fail(Fault::Interrupted, words_);
}

} // namespace orvane
