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
};

// The whole-table dynamic program: any output order; O(n^2 k) candidates, cost rows computed a
// batch at a time, S and h n x k doubles each. Among equally valued groupings it takes the one
// whose last cells start earliest.
extern const DesignPath table_path;

// Row maxima of each layer by monotone divide and conquer: outputs in likelihood-ratio order
// only; O(n log n) candidates per layer from double-double prefix sums, two layers of S and the
// arg max of each layer packed in 2(n - k + 1) bits.
extern const DesignPath monotone_path;

// True when the ratios P(1, y) / P(0, y) of the outputs that are not all-zero never decrease, or
// never increase, along y (a zero in one row is ratio 0 or infinity). Exact for every finite
// entry: the cross products are compared without rounding.
bool in_likelihood_ratio_order(const Channel& ch);
// The same with its work counted on poll (Interrupted when its stop is raised).
bool in_likelihood_ratio_order(const Channel& ch, Poll& poll);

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

} // namespace orvane

#endif
