// The table path: cell costs by running sums, the banded dynamic program over every output order.
//
// The search reads the cost table one row at a time: row l of g (the cells that start at output
// l) offers every entry S(t, z) with t >= l its candidate S(l-1, z-1) + g(l, t). Taking rows in
// increasing l therefore visits the candidates of each entry in the same order as the dynamic
// program written column by column, and needs no more of the table than the rows in hand. Rows
// come in batches: a batch first settles the entries it alone can still change (t inside the
// batch, in order, by one thread), then offers its candidates to every later t, split across the
// team in runs of t while the next batch's rows are computed. Each entry is always computed by
// one thread with the same operations in the same order, so the bits never depend on the team.
#include "kernels.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "design.h"
#include "parts.h"
#include "storage.h"
#include "team.h"

namespace orvane {

namespace {

// Rows per batch; a design holds two batches, one offering its candidates while the next is
// computed.
const int kBatch = 64;
// Entries t per run of the candidate phase: S and h of one column stay in the first-level cache.
const int kRun = 256;
// Entries t per run at most: a run's candidates of one z from a batch of rows are then some 65 µs
// of work at most, counted (Poll) as each z is done.
const int kLongestRun = 16 * kRun;
// Units of work (Poll::count, about a nanosecond each) of a cost entry; a candidate is a quarter.
const int kEntryUnits = 5;
// Outputs per step of a cost row: its sums, ratios and logarithms stay in the first-level cache.
const int kStep = 256;

inline std::size_t at(int r, int c, int rows) {
  return (std::size_t)c * (std::size_t)rows + r;
}

// ---- The cost table, a row at a time -------------------------------------------------------

// out[j] = g(i, j) for j in [i, end): the running sums in increasing j, as the table defines them.
void cost_row(double* out, const Kernels& kn, const double* p, std::size_t stride, int i, int end,
              double offset, Poll& poll) {
  double s0[kStep], s1[kStep];
  double a0 = 0.0, a1 = 0.0;
  for (int j0 = i; j0 < end; j0 += kStep) {
    const int len = std::min(kStep, end - j0);
    const double* py = p + (std::size_t)j0 * stride;
    for (int q = 0; q < len; ++q, py += stride) {
      a0 += py[0];
      a1 += py[1];
      s0[q] = a0;
      s1[q] = a1;
    }
    kn.costs(out + j0, s0, s1, len, offset);
    poll.count(len * kEntryUnits);
  }
}

// ---- The search, a batch of rows at a time ---------------------------------------------------

// Rows of the cost table, computed from the channel into the working table, which holds row l in
// column l mod 2 kBatch.
struct Rows {
  double* work;
  Channel ch;
  double offset;

  const double* row(int l, int n) const {
    return work + (std::size_t)(l % (2 * kBatch)) * (std::size_t)n;
  }
};

// Where a phase stands: the next of the items the settling needs, how many of those are done,
// and the runs of later t, dealt out by their place in t.
struct Counters {
  alignas(64) std::atomic<int> next{0};
  alignas(64) std::atomic<int> done{0};
  Deal* runs = nullptr;
};

struct Search {
  double* S;
  double* h;
  int n, k;
  int rows;  // rows of g the search reads: 1 when k = 1, else n
  int width; // the band: layer z holds t in z..width + z (n - k for a design; n - 1, uncut,
             // for the curve)
  Rows source;
  bool last_row_only = false; // the last layer at t = n - 1 only (the path's search)
  const Kernels* kn = &kernels();
  Counters counters[2]; // of the running phase and of the next

  Search(double* S_, double* h_, int n_, int k_, Rows source_)
      : S(S_), h(h_), n(n_), k(k_), rows(k_ == 1 ? 1 : n_), width(n_ - k_), source(source_) {}

  const double* row(int l) const { return source.row(l, n); }
  // Row l as far as the band reads it: t < width + min(k - 1, l) + 1.
  void compute_row(int l, Poll& poll) {
    cost_row(source.work + (std::size_t)(l % (2 * kBatch)) * (std::size_t)n, *kn, source.ch.p,
             source.ch.stride, l, std::min(n, width + std::min(k - 1, l) + 1), source.offset, poll);
  }

  // Offers the candidates of rows [la, lb) to S(t, z) for t in [ta, tb), t >= lb - 1.
  void offer(int la, int lb, int ta, int tb, Poll& poll) {
    if (la == 0) {
      const double* g0 = row(0);
      for (int t = ta, e = std::min(tb, width + 1); t < e; ++t)
        S[t] = g0[t];
      if (++la == lb) return;
    }
    const int zlo = std::max(1, la - width), zhi = std::min(k - 1, lb - 1);
    for (int z = zlo; z <= zhi; ++z) {
      const int te = std::min(tb, width + z + 1);
      // Of the last layer the backtracking reads S and h at t = n - 1 only.
      const int tz = z == k - 1 && last_row_only ? std::max(ta, n - 1) : ta;
      if (tz >= te) continue;
      double* Sz = S + at(0, z, n);
      double* hz = h + at(0, z, n);
      const double* prev = S + at(0, z - 1, n);
      int l = std::max(la, z);
      const int last = std::min(lb - 1, width + z);
      if (l > last) continue;
      poll.count((std::int64_t)(last - l + 1) * (te - tz) / 4); // some 0.25 ns a candidate
      if (l == z) {
        kn->first(Sz, hz, row(l), prev[l - 1], (double)l, tz, te);
        ++l;
      }
      for (; l + 3 <= last; l += 4) {
        const double* g4[4] = {row(l), row(l + 1), row(l + 2), row(l + 3)};
        const double p4[4] = {prev[l - 1], prev[l], prev[l + 1], prev[l + 2]};
        kn->relax4(Sz, hz, g4, p4, (double)l, tz, te);
      }
      for (; l <= last; ++l)
        kn->relax1(Sz, hz, row(l), prev[l - 1], (double)l, tz, te);
    }
  }

  // Settles S(t, z) for t inside the batch [l0, l1): its rows in order, each to the t after it.
  void settle(int l0, int l1, Poll& poll) {
    for (int l = l0; l < l1; ++l)
      offer(l, l + 1, l, l1, poll);
  }
};

// The work of a phase: the items the settling needs (item 0 may offer the batch before to the t
// of the batch, then its rows are computed), the settling, and the runs of the later t.
struct Phase {
  int offered0, offered1; // the batch whose candidates go to every later t (empty: none)
  int batch0, batch1;     // the batch whose rows are computed and then settled (empty: none)
  int first_run;          // 1: item 0 offers to the t of the settled batch, which needs them
  int fills, runs, run_width;
  bool settles;
};

Phase plan(const Search& s, int q, int team) {
  Phase f;
  f.offered0 = std::min(s.rows, (q - 1) * kBatch);
  f.offered1 = std::min(s.rows, q * kBatch);
  if (q == 0) f.offered0 = f.offered1 = 0;
  f.batch0 = std::min(s.rows, q * kBatch);
  f.batch1 = std::min(s.rows, (q + 1) * kBatch);
  const bool offers = f.offered1 > f.offered0 && f.offered1 < s.n;
  f.first_run = offers && f.batch1 > f.batch0 ? 1 : 0;
  f.fills = f.batch1 - f.batch0;
  // The rest of the t after the batch, in runs enough for every member to take several.
  const int rest0 = f.first_run ? f.batch1 : f.offered1;
  const int rest = offers ? s.n - rest0 : 0;
  f.run_width = std::min(kLongestRun, std::max(kRun, (rest + 4 * team - 1) / (4 * team)));
  f.runs = (rest + f.run_width - 1) / f.run_width;
  f.settles = f.batch1 > f.batch0;
  return f;
}

// The member that finishes the last item the settling needs settles the batch, while the others
// go on to the runs; a member's own runs are the same part of t, and of S and h, in every phase.
void run_phase(Search& s, int q, Team& team, int member) {
  const Phase f = plan(s, q, team.size());
  Counters& c = s.counters[q % 2];
  Poll& poll = team.poll();
  const int needed = f.first_run + f.fills;
  if (needed == 0 && f.settles && member == 0) s.settle(f.batch0, f.batch1, poll);
  for (int item = c.next.fetch_add(1); item < needed; item = c.next.fetch_add(1)) {
    if (item < f.first_run)
      s.offer(f.offered0, f.offered1, f.offered1, f.batch1, poll);
    else
      s.compute_row(f.batch0 + item - f.first_run, poll);
    // Acquire and release: the settler sees every row the others computed.
    if (c.done.fetch_add(1, std::memory_order_acq_rel) + 1 == needed && f.settles)
      s.settle(f.batch0, f.batch1, poll);
  }
  const int rest0 = f.first_run ? f.batch1 : f.offered1;
  int visited = 0;
  for (int r; (r = c.runs->take(member, team.size(), f.runs, &visited)) >= 0;) {
    const int ta = rest0 + r * f.run_width;
    s.offer(f.offered0, f.offered1, ta, std::min(s.n, ta + f.run_width), poll);
  }
  // The next phase's counts, idle since the phase before this one ended.
  Counters& following = s.counters[(q + 1) % 2];
  following.runs->reset(member);
  if (member == 0) {
    following.next.store(0, std::memory_order_relaxed);
    following.done.store(0, std::memory_order_relaxed);
  }
}

// Every member counts its work as it goes (the rows, the candidates of each z), so a stop ends
// the search within some tens of microseconds of any member's work.
void search_task(void* context, Team& team, int member) {
  Search& s = *static_cast<Search*>(context);
  const int phases = (s.rows + kBatch - 1) / kBatch + 1;
  for (int q = 0; q < phases; ++q) {
    if (q > 0) team.sync();
    run_phase(s, q, team, member);
  }
}

void run_search(Search& s, int threads, Stop& stop) {
  const int most = std::max(1, threads);
  Deals deals(most);
  s.counters[0].runs = &deals[0];
  s.counters[1].runs = &deals[1];
  run_team(most, stop, search_task, &s);
}

// A record of rows x cols doubles.
std::uint64_t doubles(std::uint64_t rows, std::uint64_t cols) {
  return mul_bytes(mul_bytes(rows, cols), sizeof(double));
}

std::uint64_t table_bytes(int n, int k, int threads) {
  const std::uint64_t un = (std::uint64_t)n, uk = (std::uint64_t)k;
  const std::uint64_t g = doubles(un, (std::uint64_t)cost_rows_held(n, k));
  // With the cells, the team's cursors and the team itself.
  return add_bytes(add_bytes(g, mul_bytes(2, doubles(un, uk))),
                   (uk + 1) * sizeof(int) + Deals::bytes(threads) + team_bytes(threads));
}

int table_threads(int n, int k, int available) {
  // About a millisecond of work for each thread: below that, starting one costs more than it
  // gives. (Cost entries take some 5 ns each, candidates some 0.25 ns, on one core.) Only the
  // candidates of the t beyond a batch are shared out, in runs, and a batch is settled by one
  // thread: a design whose band (n - k + 1 entries of t) is narrow keeps about one thread busy
  // for each two runs of it.
  const double band = (double)(n - k + 1);
  const double entries = 0.5 * (double)n * std::min(band + kBatch, (double)n),
               candidates = 0.5 * (double)(k - 1) * band * band;
  const double ms = entries * 5e-6 + candidates * 0.25e-6;
  const int useful = (int)std::min(ms, band / (2 * kRun));
  return std::max(1, std::min(available, useful));
}

void table_path_search(int* cells, const Channel& ch, int k, const Control& control,
                       double offset) {
  const int n = ch.n;
  // The fill of a gigabyte of tables takes about a second: its work is counted too.
  Stop stop(control.interrupted, control.within);
  Poll poll(stop);
  Block<double> g((std::size_t)n * (std::size_t)cost_rows_held(n, k), poll);
  Block<double> S((std::size_t)n * (std::size_t)k, poll), h((std::size_t)n * (std::size_t)k, poll);
  Search s(S.get(), h.get(), n, k, Rows{g.get(), ch, offset});
  s.last_row_only = true;
  run_search(s, control.threads, stop);
  backtrack(cells, h.get(), n, k);
}

void table_curve(int* cells, const Channel& ch, int kmax, const Control& control, double offset) {
  const int n = ch.n;
  Stop stop(control.interrupted, control.within);
  Poll poll(stop);
  Block<double> g((std::size_t)n * (std::size_t)cost_rows_held(n, kmax), poll);
  Block<double> S((std::size_t)n * (std::size_t)kmax, poll),
      h((std::size_t)n * (std::size_t)kmax, poll);
  // The band not cut: every layer holds every t, and t = n - 1 of layer k - 1 is the best of k
  // cells, h the first output of its last cell. The same candidates in the same order as a
  // design of each count takes inside its band, so the same bits.
  Search s(S.get(), h.get(), n, kmax, Rows{g.get(), ch, offset});
  s.width = n - 1;
  s.last_row_only = true;
  run_search(s, control.threads, stop);
  for (int k = 1; k <= kmax; ++k)
    backtrack(cells + curve_offset(k), h.get(), n, k);
}

std::uint64_t table_curve_bytes(int n, int kmax, int threads) {
  return table_bytes(n, kmax, threads);
}

} // namespace

int cost_rows_held(int n, int k) {
  return k == 1 ? 1 : std::min(n, 2 * kBatch);
}

void table_search(double* S, double* h, double* g, const Channel& ch, int k,
                  const Control& control) {
  Search s(S, h, ch.n, k, Rows{g, ch, 1e-15});
  Stop stop(control.interrupted, control.within);
  run_search(s, control.threads, stop);
}

void backtrack(int* astar, const double* h, int n, int k) {
  astar[0] = 0;
  astar[k] = n;
  for (int z = k - 1; z >= 1; --z)
    astar[z] = (int)h[at(astar[z + 1] - 1, z, n)];
}

const DesignPath table_path = {"table",           table_bytes, table_threads,
                               table_path_search, table_curve, table_curve_bytes};

} // namespace orvane
