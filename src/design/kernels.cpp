// The design's numeric kernels, compiled once for any x86-64 (or other processor) and once for
// AVX2, with the logarithm of the same form inside the cost kernel.
#include "kernels.h"

#include <algorithm>
#include <atomic>

#include "mm_log.h"
#include "parts.h"

namespace orvane {

namespace {

// Cells per pass of the cost kernel: their ratios and logarithms stay in the first-level cache.
const int kChunk = 256;

using LogArray = void (*)(double* dest, const double* x, std::size_t n);

// The first input's ratios fill r[0..m) and the second's r[m..2m), so one call of log serves both.
// For s0 = 0.3 and s1 = 0.1 the ratios are 1.5 and 0.5, the terms about 0.1755 and -0.1 bits, and
// the cost about 0.0377 plus offset.
inline void costs_body(double* out, const double* s0, const double* s1, int len, double offset,
                       LogArray log) {
  const double L = bits_per_nat();
  double r[2 * kChunk], lg[2 * kChunk];
  for (int q0 = 0; q0 < len; q0 += kChunk) {
    const int m = std::min(kChunk, len - q0);
    const double *a = s0 + q0, *b = s1 + q0;
    for (int q = 0; q < m; ++q) {
      const double total = a[q] + b[q];
      // Same order of operations as cell_cost: 2 s before the division, s L before the logarithm.
      // Regrouping could round differently, and the two would no longer agree bit for bit.
      r[q] = (2.0 * a[q]) / total;
      r[m + q] = (2.0 * b[q]) / total;
    }
    log(lg, r, 2 * (std::size_t)m);
    for (int q = 0; q < m; ++q) {
      const double a0 = (a[q] * L) * lg[q];
      const double a1 = (b[q] * L) * lg[m + q];
      // An empty cell has ratios 0 / 0, so both terms are NaN and it costs just offset. With s0 =
      // 0 and s1 = 0.2 only the second term counts: 0.2 * 1 * 0.5 = 0.1.
      out[q0 + q] = (finite_or_0(a0) + finite_or_0(a1)) * 0.5 + offset;
    }
  }
}

// Writes S and h without reading them, so the rows need no initial values, but it must come before
// any relax over the same t.
inline void first_body(double* S, double* h, const double* g, double prev, double l, int ta,
                       int tb) {
  for (int t = ta; t < tb; ++t) {
    S[t] = prev + g[t];
    h[t] = l;
  }
}

// On a tie the earlier row stays, so offering rows in increasing l leaves the smallest best l in
// h. Both stores are unconditional selects, which leaves no branch in the loop to hinder
// vectorising.
inline void relax1_body(double* S, double* h, const double* g, double prev, double l, int ta,
                        int tb) {
  for (int t = ta; t < tb; ++t) {
    const double c = prev + g[t];
    const bool better = c > S[t];
    S[t] = better ? c : S[t];
    h[t] = better ? l : h[t];
  }
}

// The four rows are offered while S and h stay in registers.
inline void relax4_body(double* S, double* h, const double* const* g, const double* prev, double l,
                        int ta, int tb) {
  const double *g0 = g[0], *g1 = g[1], *g2 = g[2], *g3 = g[3];
  const double p0 = prev[0], p1 = prev[1], p2 = prev[2], p3 = prev[3];
  // Row numbers are kept as doubles, as wide as the values, so one comparison mask can select
  // both; a double holds every int exactly.
  const double l1 = l + 1.0, l2 = l + 2.0, l3 = l + 3.0;
  for (int t = ta; t < tb; ++t) {
    // The running best passes through all four comparisons, as in four relax1 calls. From S = 0.5,
    // candidates 0.6, 0.6, 0.7, 0.4 leave 0.7 and l + 2.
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

// All the cells end at the same output, so that end's prefix is loaded once and only the start
// moves. With l0 = 2, len = 3, end = 5 the sums cover outputs 2..4, 3..4 and 4.
inline void range_sums_body(double* s0, double* s1, const Prefix& pre, int l0, int len, int end) {
  const double h0 = pre.hi[0][end], o0 = pre.lo[0][end];
  const double h1 = pre.hi[1][end], o1 = pre.lo[1][end];
  const double *a0 = pre.hi[0] + l0, *b0 = pre.lo[0] + l0;
  const double *a1 = pre.hi[1] + l0, *b1 = pre.lo[1] + l0;
  for (int q = 0; q < len; ++q) {
    s0[q] = dd_difference(h0, o0, a0[q], b0[q]);
    s1[q] = dd_difference(h1, o1, a1[q], b1[q]);
  }
}

// The bodies are inline so that each wrapper can compile them for its own target. The table is
// filled by position, and first and relax1 share a signature: swapping them would still compile.
#define ORVANE_KERNELS(suffix, attr, log)                                                          \
  attr void costs_##suffix(double* o, const double* s0, const double* s1, int len,                 \
                           double offset) {                                                        \
    costs_body(o, s0, s1, len, offset, log);                                                       \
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
  attr void range_sums_##suffix(double* s0, double* s1, const Prefix& pre, int l0, int len,        \
                                int end) {                                                         \
    range_sums_body(s0, s1, pre, l0, len, end);                                                    \
  }                                                                                                \
  const Kernels kernels_##suffix = {costs_##suffix, first_##suffix, relax1_##suffix,               \
                                    relax4_##suffix, range_sums_##suffix};

ORVANE_KERNELS(base, , mm_log_array_base)
#if defined(__GNUC__) && defined(__x86_64__)
// The same loops in 4-wide registers, the logarithm's too.
ORVANE_KERNELS(avx2, __attribute__((target("avx2"))), mm_log_array_avx2)
#endif
#undef ORVANE_KERNELS

std::atomic<bool> base_only{false};

} // namespace

// Computed once, at the first call; the language makes that initialisation safe between threads.
double bits_per_nat() {
  static const double L = 1.0 / mm_log(2.0);
  return L;
}

const Kernels& kernels() {
#if defined(__GNUC__) && defined(__x86_64__)
  // Relaxed order is enough, since the flag publishes no other data.
  if (!base_only.load(std::memory_order_relaxed) && __builtin_cpu_supports("avx2"))
    return kernels_avx2;
#endif
  return kernels_base;
}

// hi and lo need n + 1 entries each. The second row of a channel is summed by passing p + 1 with
// the same stride.
void prefix_sums(double* hi, double* lo, const double* p, std::size_t stride, int n, Poll& poll) {
  // Each step adds the entry with its rounding error kept (TwoSum) and renormalises, so the pair
  // carries the sum to about 2^-104 of itself per step.
  const int kSteps = 4096; // between two counts of the work, some 4 ns a step
  double h = 0.0, l = 0.0;
  hi[0] = lo[0] = 0.0;
  for (int y0 = 0; y0 < n; y0 += kSteps) {
    const int end = n - y0 < kSteps ? n : y0 + kSteps;
    for (int y = y0; y < end; ++y) {
      const double x = p[(std::size_t)y * stride];
      const double s = h + x;
      const double b = s - h;
      // The part of x that s lost: with h = 2^53 and x = 1, s rounds back to 2^53, b is 0 and e is
      // 1, which then survives in lo.
      const double e = (h - (s - b)) + (x - b);
      const double t = l + e;
      h = s + t;
      // Needs the new h and the old s: it keeps what rounding s + t dropped.
      l = t - (h - s);
      hi[y + 1] = h;
      lo[y + 1] = l;
    }
    // May throw when a stop is raised, leaving hi and lo filled only up to end.
    poll.count(4 * (end - y0));
  }
}

void prefix_sums(double* hi, double* lo, const double* p, std::size_t stride, int n) {
  Stop never(nullptr);
  Poll poll(never);
  prefix_sums(hi, lo, p, stride, n, poll);
}

// Sum of outputs a..b-1, 0 when a == b.
double range_sum(const double* hi, const double* lo, int a, int b) {
  return dd_difference(hi[b], lo[b], hi[a], lo[a]);
}

// Affects later calls of kernels(); a search that already holds its table keeps it to the end.
void use_base_kernels(bool base) {
  base_only.store(base, std::memory_order_relaxed);
}

} // namespace orvane
