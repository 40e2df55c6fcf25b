// The quantizer design: cell costs by running sums, the banded dynamic program, backtracking.
//
// The search reads the cost table one row at a time: row l of g (the cells that start at output
// l) offers every entry S(t, z) with t >= l its candidate S(l-1, z-1) + g(l, t). Taking rows in
// increasing l therefore visits the candidates of each entry in the same order as the dynamic
// program written column by column, and needs no more of the table than the rows in hand. Rows
// come in batches: a batch first settles the entries it alone can still change (t inside the
// batch, in order, by one thread), then offers its candidates to every later t, split across the
// team in runs of t while the next batch's rows are computed. Each entry is always computed by
// one thread with the same operations in the same order, so the bits never depend on the team.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF // as the build asks of every compiler; GCC takes -ffp-contract=off
#endif
#include "design.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "mmatrix.h"
#include "team.h"

namespace orvane {

namespace {

// Rows per batch; a design holds two batches, one offering its candidates while the next is
// computed.
const int kBatch = 64;
// Entries t per run of the candidate phase: S and h of one column stay in the first-level cache.
const int kRun = 256;
// Outputs per step of a cost row: its sums, ratios and logarithms stay in the first-level cache.
const int kStep = 256;

inline std::size_t at(int r, int c, int rows) {
  return (std::size_t)c * (std::size_t)rows + r;
}

// A term (s L) ln(2s / (s0 + s1)) of a cell cost; not finite (0 ln 0 and worse) counts as 0.
inline double finite_or_0(double v) {
  return std::fabs(v) <= DBL_MAX ? v : 0.0;
}

// ---- Kernels, compiled once for any x86-64 and once for AVX2 -------------------------------

// r[q] = 2 s0 / (s0 + s1) and r[len + q] = 2 s1 / (s0 + s1).
inline void ratios_body(double* r, const double* s0, const double* s1, int len) {
  for (int q = 0; q < len; ++q) {
    const double total = s0[q] + s1[q];
    r[q] = (2.0 * s0[q]) / total;
    r[len + q] = (2.0 * s1[q]) / total;
  }
}

// out[q] = the cell cost from the sums and the logarithms of their ratios.
inline void costs_body(double* out, const double* s0, const double* s1, const double* lg, int len,
                       double L) {
  for (int q = 0; q < len; ++q) {
    const double a0 = (s0[q] * L) * lg[q];
    const double a1 = (s1[q] * L) * lg[len + q];
    out[q] = (finite_or_0(a0) + finite_or_0(a1)) * 0.5 + 1e-15;
  }
}

// The first candidate of S(t, z) for t in [ta, tb): taken whatever its value.
inline void first_body(double* S, double* h, const double* g, double prev, double l, int ta,
                       int tb) {
  for (int t = ta; t < tb; ++t) {
    S[t] = prev + g[t];
    h[t] = l;
  }
}

// A later candidate, row l: taken only when strictly greater (NaN never is).
inline void relax1_body(double* S, double* h, const double* g, double prev, double l, int ta,
                        int tb) {
  for (int t = ta; t < tb; ++t) {
    const double c = prev + g[t];
    const bool better = c > S[t];
    S[t] = better ? c : S[t];
    h[t] = better ? l : h[t];
  }
}

// Four later rows l..l+3, offered in that order while S and h stay in registers.
inline void relax4_body(double* S, double* h, const double* const* g, const double* prev, double l,
                        int ta, int tb) {
  const double *g0 = g[0], *g1 = g[1], *g2 = g[2], *g3 = g[3];
  const double p0 = prev[0], p1 = prev[1], p2 = prev[2], p3 = prev[3];
  const double l1 = l + 1.0, l2 = l + 2.0, l3 = l + 3.0;
  for (int t = ta; t < tb; ++t) {
    double best = S[t], arg = h[t];
    double c = p0 + g0[t];
    bool better = c > best;
    best = better ? c : best;
    arg = better ? l : arg;
    c = p1 + g1[t];
    better = c > best;
    best = better ? c : best;
    arg = better ? l1 : arg;
    c = p2 + g2[t];
    better = c > best;
    best = better ? c : best;
    arg = better ? l2 : arg;
    c = p3 + g3[t];
    better = c > best;
    best = better ? c : best;
    arg = better ? l3 : arg;
    S[t] = best;
    h[t] = arg;
  }
}

struct Kernels {
  void (*ratios)(double*, const double*, const double*, int);
  void (*costs)(double*, const double*, const double*, const double*, int, double);
  void (*first)(double*, double*, const double*, double, double, int, int);
  void (*relax1)(double*, double*, const double*, double, double, int, int);
  void (*relax4)(double*, double*, const double* const*, const double*, double, int, int);
};

#define ORVANE_KERNELS(suffix, attr)                                                               \
  attr void ratios_##suffix(double* r, const double* s0, const double* s1, int len) {              \
    ratios_body(r, s0, s1, len);                                                                   \
  }                                                                                                \
  attr void costs_##suffix(double* o, const double* s0, const double* s1, const double* lg,        \
                           int len, double L) {                                                    \
    costs_body(o, s0, s1, lg, len, L);                                                             \
  }                                                                                                \
  attr void first_##suffix(double* S, double* h, const double* g, double p, double l, int a,       \
                           int b) {                                                                \
    first_body(S, h, g, p, l, a, b);                                                               \
  }                                                                                                \
  attr void relax1_##suffix(double* S, double* h, const double* g, double p, double l, int a,      \
                            int b) {                                                               \
    relax1_body(S, h, g, p, l, a, b);                                                              \
  }                                                                                                \
  attr void relax4_##suffix(double* S, double* h, const double* const* g, const double* p,         \
                            double l, int a, int b) {                                              \
    relax4_body(S, h, g, p, l, a, b);                                                              \
  }                                                                                                \
  const Kernels kernels_##suffix = {ratios_##suffix, costs_##suffix, first_##suffix,               \
                                    relax1_##suffix, relax4_##suffix};

ORVANE_KERNELS(base, )
#if defined(__GNUC__) && defined(__x86_64__)
// The same loops in 4-wide registers: the same operations on every element, so the same bits.
ORVANE_KERNELS(avx2, __attribute__((target("avx2"))))
#endif
#undef ORVANE_KERNELS

const Kernels& kernels() {
#if defined(__GNUC__) && defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return kernels_avx2;
#endif
  return kernels_base;
}

// ---- The cost table, a row at a time -------------------------------------------------------

// out[j] = g(i, j) for j in [i, end): the running sums in increasing j, as the table defines them.
void cost_row(double* out, const Kernels& kn, const double* p, int stride, int i, int end,
              double L) {
  double s0[kStep], s1[kStep], r[2 * kStep], lg[2 * kStep];
  double a0 = 0.0, a1 = 0.0;
  for (int j0 = i; j0 < end; j0 += kStep) {
    const int len = std::min(kStep, end - j0);
    const double* py = p + (std::size_t)j0 * (std::size_t)stride;
    for (int q = 0; q < len; ++q, py += stride) {
      a0 += py[0];
      a1 += py[1];
      s0[q] = a0;
      s1[q] = a1;
    }
    kn.ratios(r, s0, s1, len);
    mm_log_array(lg, r, 2 * (std::size_t)len);
    kn.costs(out + j0, s0, s1, lg, len, L);
  }
}

// ---- The search, a batch of rows at a time ---------------------------------------------------

// Where a phase stands: the next item to take, and how many of those the settling needs are done.
struct Counters {
  alignas(64) std::atomic<int> next{0};
  alignas(64) std::atomic<int> done{0};
};

struct Search {
  double* S;
  double* h;
  int n, k;
  int rows; // rows of g the search reads: 1 when k = 1, else n
  // Rows come from the whole table (packed) or are computed into the working table.
  const double* packed;
  double* work;
  const double* p;
  int stride;
  double L;
  const Kernels* kn = &kernels();
  Counters counters[2];     // of the running phase and of the next
  std::atomic<int> next{0}; // the next row of a whole cost table

  Search(double* S_, double* h_, int n_, int k_, int rows_, const double* packed_, double* work_,
         const double* p_, int stride_, double L_)
      : S(S_), h(h_), n(n_), k(k_), rows(rows_), packed(packed_), work(work_), p(p_),
        stride(stride_), L(L_) {}

  // g(l, t) is row(l)[t]; the working table holds row l in column l mod 2 kBatch.
  const double* row(int l) const {
    if (packed) return packed + packed_index(l, l, n) - l;
    return work + (std::size_t)(l % (2 * kBatch)) * (std::size_t)n;
  }
  // Row l as far as the band reads it: t < n - k + min(k - 1, l) + 1.
  void compute_row(int l) {
    cost_row(work + (std::size_t)(l % (2 * kBatch)) * (std::size_t)n, *kn, p, stride, l,
             n - k + std::min(k - 1, l) + 1, L);
  }

  // Offers the candidates of rows [la, lb) to S(t, z) for t in [ta, tb), t >= lb - 1.
  void offer(int la, int lb, int ta, int tb) {
    if (la == 0) {
      const double* g0 = row(0);
      for (int t = ta, e = std::min(tb, n - k + 1); t < e; ++t)
        S[t] = g0[t];
      if (++la == lb) return;
    }
    const int zlo = std::max(1, la - (n - k)), zhi = std::min(k - 1, lb - 1);
    for (int z = zlo; z <= zhi; ++z) {
      const int te = std::min(tb, n - k + z + 1);
      if (ta >= te) continue;
      double* Sz = S + at(0, z, n);
      double* hz = h + at(0, z, n);
      const double* prev = S + at(0, z - 1, n);
      int l = std::max(la, z);
      const int last = std::min(lb - 1, n - k + z);
      if (l == z && l <= last) {
        kn->first(Sz, hz, row(l), prev[l - 1], (double)l, ta, te);
        ++l;
      }
      for (; l + 3 <= last; l += 4) {
        const double* g4[4] = {row(l), row(l + 1), row(l + 2), row(l + 3)};
        const double p4[4] = {prev[l - 1], prev[l], prev[l + 1], prev[l + 2]};
        kn->relax4(Sz, hz, g4, p4, (double)l, ta, te);
      }
      for (; l <= last; ++l)
        kn->relax1(Sz, hz, row(l), prev[l - 1], (double)l, ta, te);
    }
  }

  // Settles S(t, z) for t inside the batch [l0, l1): its rows in order, each to the t after it.
  void settle(int l0, int l1) {
    for (int l = l0; l < l1; ++l)
      offer(l, l + 1, l, l1);
  }
};

// The items of a phase, counted from 0, in the order the team takes them.
struct Phase {
  int offered0, offered1; // the batch whose candidates go to every later t (empty: none)
  int batch0, batch1;     // the batch whose rows are computed and then settled (empty: none)
  int first_run;          // 1: item 0 offers to the t of the settled batch, which needs them
  int fills, runs, run_width, settle_item, items;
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
  f.fills = s.packed ? 0 : f.batch1 - f.batch0;
  // The rest of the t after the batch, in runs enough for every member to take several.
  const int rest0 = f.first_run ? f.batch1 : f.offered1;
  const int rest = offers ? s.n - rest0 : 0;
  f.run_width = std::max(kRun, (rest + 4 * team - 1) / (4 * team));
  f.runs = (rest + f.run_width - 1) / f.run_width;
  // The settling waits for item 0 and the fills; late in the phase, they are long done.
  const bool settles = f.batch1 > f.batch0;
  f.settle_item = settles ? f.first_run + f.fills + f.runs * 3 / 4 : -1;
  f.items = f.first_run + f.fills + f.runs + (settles ? 1 : 0);
  return f;
}

void wait_until(const std::atomic<int>& counter, int value) {
  for (int i = 0; counter.load(std::memory_order_acquire) < value; ++i)
    relax_cpu(i);
}

void run_phase(Search& s, int q, int team) {
  const Phase f = plan(s, q, team);
  Counters& c = s.counters[q % 2];
  const int needed = f.first_run + f.fills;
  for (int item = c.next.fetch_add(1); item < f.items; item = c.next.fetch_add(1)) {
    if (item == f.settle_item) {
      wait_until(c.done, needed);
      s.settle(f.batch0, f.batch1);
      Counters& following = s.counters[(q + 1) % 2]; // idle since the last phase ended
      following.next.store(0, std::memory_order_relaxed);
      following.done.store(0, std::memory_order_relaxed);
      continue;
    }
    const int i = item - (f.settle_item >= 0 && item > f.settle_item ? 1 : 0);
    if (i < f.first_run) {
      s.offer(f.offered0, f.offered1, f.offered1, f.batch1);
      c.done.fetch_add(1, std::memory_order_release);
    } else if (i < f.first_run + f.fills) {
      s.compute_row(f.batch0 + i - f.first_run);
      c.done.fetch_add(1, std::memory_order_release);
    } else {
      const int ta =
          (f.first_run ? f.batch1 : f.offered1) + (i - f.first_run - f.fills) * f.run_width;
      s.offer(f.offered0, f.offered1, ta, std::min(s.n, ta + f.run_width));
    }
  }
}

void search_task(void* context, Team& team, int) {
  Search& s = *static_cast<Search*>(context);
  const int phases = (s.rows + kBatch - 1) / kBatch + 1;
  for (int q = 0; q < phases; ++q) {
    if (q > 0) team.sync();
    run_phase(s, q, team.size());
  }
}

void search(Search& s, int threads) {
  run_team(threads, search_task, &s);
}

void table_task(void* context, Team&, int) {
  Search& s = *static_cast<Search*>(context);
  for (int i = s.next.fetch_add(1); i < s.n; i = s.next.fetch_add(1))
    cost_row(s.work + packed_index(i, i, s.n) - i, *s.kn, s.p, s.stride, i, s.n, s.L);
}

} // namespace

double cell_cost(double s0, double s1, double L) {
  const double total = s0 + s1;
  const double a0 = (s0 * L) * mm_log((2.0 * s0) / total);
  const double a1 = (s1 * L) * mm_log((2.0 * s1) / total);
  return (finite_or_0(a0) + finite_or_0(a1)) * 0.5 + 1e-15;
}

double identity_mi(const double* p, int stride, int n, double L) {
  double mi = 0.0;
  for (int y = 0; y < n; ++y)
    mi += cell_cost(p[(std::size_t)y * stride], p[(std::size_t)y * stride + 1], L);
  return mi;
}

int design_threads(int n, int k) {
  // About a millisecond of work for each thread: below that, starting one costs more than it
  // gives. (Cost entries take some 5 ns each, candidates some 0.25 ns, on one core.)
  const double entries = 0.5 * (double)n * n,
               candidates = 0.5 * (double)(k - 1) * (n - k) * (n - k);
  const double ms = (entries * 5e-6 + candidates * 0.25e-6);
  const int hw = hardware_threads();
  return ms >= hw ? hw : ms >= 2 ? (int)ms : 1;
}

int cost_rows_held(int n, int k) {
  return k == 1 ? 1 : std::min(n, 2 * kBatch);
}

namespace {

std::uint64_t add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
  return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

// A record of rows x cols doubles and its column table.
std::uint64_t record_bytes(std::uint64_t rows, std::uint64_t cols) {
  return add(mul(mul(rows, cols), sizeof(double)), mul(cols, sizeof(double*)));
}

} // namespace

std::uint64_t design_bytes(int n, int k) {
  const std::uint64_t un = n > 0 ? (std::uint64_t)n : 0, uk = k > 0 ? (std::uint64_t)k : 0;
  const std::uint64_t mi = record_bytes(1, 1);
  if (uk >= un) return add(record_bytes(un, un), mi);
  std::uint64_t bytes = record_bytes(un, (std::uint64_t)cost_rows_held(n, k)); // g
  bytes = add(bytes, mul(2, record_bytes(un, uk)));                            // S, h
  bytes = add(bytes, record_bytes(1, uk + 1));                                 // astar
  bytes = add(bytes, record_bytes(uk, un));                                    // Qstar
  return add(bytes, mi);
}

void design(double* S, double* h, double* g, const double* p, int stride, int n, int k, double L,
            int threads) {
  Search s(S, h, n, k, k == 1 ? 1 : n, nullptr, g, p, stride, L);
  search(s, threads);
}

void dynamic_program(double* S, double* h, const double* g, int n, int k, int threads) {
  Search s(S, h, n, k, k == 1 ? 1 : n, g, nullptr, nullptr, 0, 0.0);
  search(s, threads);
}

void cost_table(double* g, const double* p, int stride, int n, double L, int threads) {
  Search s(nullptr, nullptr, n, n, n, nullptr, g, p, stride, L);
  run_team(threads, table_task, &s);
}

void backtrack(double* astar, const double* h, int n, int k) {
  astar[0] = 0.0;
  astar[k] = (double)n;
  for (int z = k - 1; z >= 1; --z) {
    const int r = (int)astar[z + 1] - 1;
    astar[z] = h[at(r, z, n)];
  }
}

} // namespace orvane
