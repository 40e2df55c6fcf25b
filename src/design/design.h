// The quantizer design on plain arrays, the design unit's seam: the channel, the design paths,
// the design of a channel on one of them, and the information of a grouping.
#ifndef ORVANE_DESIGN_H
#define ORVANE_DESIGN_H

#include <cstddef>
#include <cstdint>

#include "poll.h"

namespace orvane {

// ---- The channel and what a design may consult ---------------------------------------------

// A channel of n outputs: P(0, y) = p[y*stride] and P(1, y) = p[y*stride + 1] (stride >= 2 for a
// column-major P with stride rows). Entries are finite and nonnegative, and their sum is finite.
struct Channel {
  const double* p;
  std::size_t stride;
  int n;
};

// What a design may consult while it runs: a poll of the host's interrupt (null: never), the
// threads it may use (at least 1), and the stop it runs within (the call's, or a batch team's;
// null: none). A path makes its stop of the first and the last, Stop(interrupted, within), counts
// its work on it (poll.h), and when asked to stop throws Interrupted (poll.h) once every thread
// it started has been joined and every block it took released.
struct Control {
  bool (*interrupted)();
  int threads;
  Stop* within = nullptr;
};

// ---- The information of a grouping -----------------------------------------------------------

// Cost in bits of a cell whose sums are s0 and s1, for an equally likely input, plus 1e-15:
// ((s0 L) ln(2 s0 / (s0 + s1)) + (s1 L) ln(2 s1 / (s0 + s1))) * 0.5 + 1e-15 with the plug-in's
// logarithm, L = 1 / ln 2. A term that is not finite (a zero sum: 0 ln 0) counts as its limit 0.
double cell_cost(double s0, double s1);

// mi of the grouping whose cell z holds outputs cells[z]..cells[z+1]-1 (k cells): each cell's
// cost from running sums in increasing y, as the cost table defines it, added in cell order.
// Any path that chooses the same cells therefore gives the same bits.
double cells_mi(const Channel& ch, const int* cells, int k);

// mi of the grouping with every output a cell of its own (cells_mi of the identity).
double identity_mi(const Channel& ch);

// The input's distribution: P(X = 0) = p0 and P(X = 1) = p1, nonnegative, summing to 1.
struct Prior {
  double p0, p1;
};

// I(X;Z) in bits for input prior, of the grouping whose cell z holds outputs
// cells[z]..cells[z+1]-1 (k cells): the sum over cells and inputs of p_x s_x log2(s_x / m), s_x
// the cell's sum of row x and m = p0 s0 + p1 s1 (for rows that sum to 1, the mutual information),
// without the 1e-15 of the cost table. Computed free of cancellation, from compensated sums (the
// cell's s0 - s1 among them) and m (p0 phi(p1 u) + p1 phi(-p0 u)), u = (s0 - s1) / m and
// phi(x) = (1 + x) ln(1 + x) - x: within 1e-12 (relative) of the exact value even when the rows
// differ by 1e-7.
double information(const Channel& ch, const int* cells, int k, const Prior& prior);

// The same for the grouping that puts output y in cell label[y] (0 <= label[y] < k), any
// partition of the outputs; takes 6 k doubles of storage (std::bad_alloc without it).
double labelled_information(const Channel& ch, const int* label, int k, const Prior& prior);

// ---- The design paths -----------------------------------------------------------------------

// One way of finding the best cells for 1 <= k < n: the storage it takes, the threads it can use,
// and the search. Every path gives an optimal grouping; the table path is the oracle of the others.
struct DesignPath {
  const char* name;
  // Bytes of working storage for n outputs into k cells on a team of `threads`, beyond the
  // channel and the result; saturates at UINT64_MAX.
  std::uint64_t (*bytes)(int n, int k, int threads);
  // The threads worth starting for n outputs into k cells when `available` processors may run
  // (1 when the work is too small, or too sequential, to gain from more).
  int (*threads)(int n, int k, int available);
  // Fills cells[0..k] with the boundaries of an optimal grouping (cells[0] = 0, cells[k] = n,
  // increasing), every cell cost carrying offset (1e-15, as the cost table defines it, or 0).
  // The cells are the same for every control.threads. Throws std::bad_alloc when its storage
  // cannot be had, and Interrupted (or what the host's poll threw) when asked to stop.
  void (*search)(int* cells, const Channel& ch, int k, const Control& control, double offset);
  // The whole curve, where the path has one (null: none): for every count k = 1..kmax (kmax < n)
  // the boundaries of an optimal grouping of k cells at cells + curve_offset(k), from one layered
  // search whose band is not cut, so that each layer's last row is the best of its count. As
  // search does, but for its storage.
  void (*curve)(int* cells, const Channel& ch, int kmax, const Control& control, double offset);
  // Bytes of the curve's working storage for n outputs and counts up to kmax on a team of
  // `threads`, beyond the channel and the cells; saturates at UINT64_MAX.
  std::uint64_t (*curve_bytes)(int n, int kmax, int threads);
};

// Where a curve's boundaries of k cells (k + 1 of them) start: after those of every smaller count.
inline std::size_t curve_offset(int k) {
  return (std::size_t)(k - 1) * (std::size_t)(k + 2) / 2;
}

// The whole-table dynamic program: any output order; O(n^2 k) candidates, cost rows computed a
// batch at a time, S and h n x k doubles each. Among equally valued groupings it takes the one
// whose last cells start earliest.
extern const DesignPath table_path;

// Row maxima of each layer by monotone divide and conquer: outputs in likelihood-ratio order
// only; O(n log n) candidates per layer from double-double prefix sums (the last layer's last row
// only), two layers of S and the arg max of each layer packed in 2(n - k + 1) bits.
extern const DesignPath monotone_path;

// Lagrangian relaxation of the cell count: outputs in likelihood-ratio order only. Runs of equal
// ratio merged first; for a penalty per cell, the best grouping into any number of cells by a
// queue of candidate starts (amortized O(n) costs); the penalty searched until that grouping has
// k cells, or two groupings best for one penalty with fewer and more cells are spliced into one
// of k. One thread; O(n) storage, and the monotone path's when its probes run out.
extern const DesignPath penalty_path;

// True when the ratios P(1, y) / P(0, y) of the outputs that are not all-zero never decrease, or
// never increase, along y (a zero in one row is ratio 0 or infinity). Exact for every finite
// entry: the cross products are compared without rounding.
bool in_likelihood_ratio_order(const Channel& ch);
// The same with its work counted on poll (Interrupted when its stop is raised).
bool in_likelihood_ratio_order(const Channel& ch, Poll& poll);

// Fills order[0..n) with ch's outputs in increasing likelihood ratio P(0, y) / P(1, y), compared
// exactly (cross products without rounding): ratio 0 first, infinity after every finite ratio,
// equal ratios in their order in ch, outputs that never occur (both entries 0) at the end in
// their order. O(n log n) at worst; takes 32 n bytes of working storage (std::bad_alloc without
// it).
void likelihood_ratio_sort(int* order, const Channel& ch);

// ---- A design -----------------------------------------------------------------------------

// Channels whose total weight lies outside [2^-10, 2^10] are designed scaled by a power of two.
// Returns the exponent e (0 inside the range): the design searches on 2^e P.
int design_scale(const Channel& ch);
// The same with its work counted on poll (Interrupted when its stop is raised).
int design_scale(const Channel& ch, Poll& poll);

// The design of ch into 1 <= k < n cells on the given path: fills cells[0..k] and returns mi,
// the cells' information from the caller's own P (cells_mi). A channel outside the range is
// searched on a copy scaled by 2^design_scale(ch), 2n doubles more, with cell costs that leave
// out the 1e-15 (the same for every grouping of k cells, it would swamp costs far below 1).
// Throws what path.search throws.
double design(int* cells, const Channel& ch, int k, const DesignPath& path, const Control& control);

// The curve of ch up to 1 <= kmax < n cells on path (which has one): fills the boundaries of every
// count k <= kmax at cells + curve_offset(k), the channel scaled as design scales it. Their
// information is for the caller to take from its own P (cells_mi, information).
void curve(int* cells, const Channel& ch, int kmax, const DesignPath& path, const Control& control);

} // namespace orvane

#endif
