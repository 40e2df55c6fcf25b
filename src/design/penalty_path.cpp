// The penalty path: for outputs in likelihood-ratio order, the best grouping into any number of
// cells with a penalty charged per cell, the penalty searched until that grouping has K cells.
//
// In likelihood-ratio order the cell costs g satisfy the quadrangle inequality, so the best
// information I*(k) of k cells is concave in k (Aggarwal, Schieber and Tokuyama 1994), and for a
// penalty lambda per cell
//   F(lambda) = max over groupings of the sum over cells of (g(cell) - lambda)
//             = max over k of I*(k) - lambda k.
// A grouping that reaches F(lambda) with K cells is a best grouping of K cells (Lagrangian
// relaxation of the cell count).
//
// One penalty (a probe): F(t) = max over l < t of F(l) - lambda + g(l, t), cell l..t-1. By the
// quadrangle inequality, once a later start beats an earlier one at some end it beats it at every
// later end, so the starts worth keeping form a queue, each the best over the ends from the one
// where it overtakes the start before it. Every start enters and leaves the queue once, and
// consecutive starts overtake at nearly the same distance from the one before: that end is
// looked for there first, then by galloping and splitting, the comparisons of one step side by
// side through the vector logarithm. Some four to seven cell costs per output. F is kept in
// double-double, so that the information of a grouping is known well below the 1e-15 relative
// the search decides ties by.
//
// The search: the first penalty from the same problem on coarse blocks of outputs (or from the
// information of single outputs spread as I*(k) ~ I - c / k^2 spreads it), then log lambda
// against log k: extrapolated while the counts lie on one side of K, and between the nearest
// counts on either side a power law through their chord, whose mean increment is known exactly.
// A chord probe lambda = (G_b - G_a) / (k_b - k_a) follows an interpolation that does not halve
// the bracket or moves no end, and closes a bracket of counts within 2 of each other. It either
// finds a count strictly between, or shows both groupings best at its penalty (collinear points
// of I*); then they are spliced into one of K cells, which the exchange argument of the
// quadrangle inequality makes best as well, and the splice is certified afterwards. A search
// that runs out of probes leaves the design to the monotone path.
#include "kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "design.h"
#include "mm_log.h"
#include "parts.h"
#include "storage.h"

namespace orvane {

const int penalty_budget = 32;

namespace {

// Two groupings are both best at a chord's penalty when F(lambda) exceeds the chord's value by no
// more than kTolerance, relative to their information. A splice of two such groupings, each up to
// that far below the chord, is certified when F(lambda) + lambda K exceeds its information by no
// more than kCertified.
const double kTolerance = 1e-15;
const double kCertified = 4e-15;
// The coarse blocks: this many for each cell wanted, when the outputs are kCoarseShare times
// more. Outputs merged from runs of equal ratio (a channel combined from coarse ones, as in a
// polar construction) follow no smooth curve, and the penalty the single outputs point to is
// far off (4 to 8 probes at N = 2 mu^2 into mu cells): for them, failing that, one block for
// each kCoarseShare outputs while that is still kCoarseLeast for each cell (3 probes). A fine
// channel gains nothing from blocks so fine.
const int kCoarsePerCell = 32;
const int kCoarseShare = 4;
const int kCoarseLeast = 4;
// Probes on the coarse blocks at most.
const int kCoarseProbes = 8;

// ---- Double-double arithmetic ---------------------------------------------------------------

// (DD, dd_add of a double and dd_greater are the kernels'.)
inline DD dd_add(DD a, DD b) {
  return dd_add(dd_add(a, b.hi), b.lo);
}

inline DD dd_neg(DD a) {
  return {-a.hi, -a.lo};
}

// a b exactly (Dekker's product: each factor split in halves of 26 bits, no fused multiply-add).
inline DD dd_product(double a, double b) {
  const double ca = 134217729.0 * a, cb = 134217729.0 * b; // 2^27 + 1
  const double ah = ca - (ca - a), al = a - ah;
  const double bh = cb - (cb - b), bl = b - bh;
  const double p = a * b;
  const double e = (((ah * bh - p) + ah * bl) + al * bh) + al * bl;
  const double h = p + e;
  return {h, e - (h - p)};
}

// e^x with the four operations alone (so the same bits on every platform): x = m ln 2 + r,
// |r| <= ln 2 / 2, and e^r by its series. Only guesses of the penalty come from it.
double exp_of(double x) {
  x = std::max(-700.0, std::min(700.0, x));
  const double m = std::floor(x * 1.4426950408889634 + 0.5);
  const double r = (x - m * 0x1.62e42fefa3800p-1) - m * 0x1.ef35793c76730p-45;
  double term = 1.0, sum = 1.0;
  for (int i = 1; i <= 18; ++i) {
    term = term * r / i;
    sum += term;
  }
  return std::ldexp(sum, (int)m);
}

// ---- The outputs and their cells ------------------------------------------------------------

// The double-double prefix sums of both rows at one boundary, side by side: a cell reads two.
struct Bound {
  double hi0, lo0, hi1, lo1;
};

// The outputs a probe groups: cell a..b-1 has the sums bounds[b] - bounds[a].
struct Outputs {
  const Bound* bounds;
  int n;
  double L, offset; // L = bits_per_nat()
  const Kernels* kn;

  // The cost of cell a..b-1 by the operations of the monotone path's kernels (range sums,
  // ratios, logarithms, costs), so that the same cells cost the same bits.
  double cost(int a, int b) const {
    const Bound &x = bounds[a], &y = bounds[b];
    const double s0 = dd_difference(y.hi0, y.lo0, x.hi0, x.lo0);
    const double s1 = dd_difference(y.hi1, y.lo1, x.hi1, x.lo1);
    const double total = s0 + s1;
    const double a0 = (s0 * L) * mm_log((2.0 * s0) / total);
    const double a1 = (s1 * L) * mm_log((2.0 * s1) / total);
    return (finite_or_0(a0) + finite_or_0(a1)) * 0.5 + offset;
  }
};

// The one place the path counts its work for the design's poll: the cell costs computed since
// it last counted (some 10 ns each), and a look before every probe. Throws Interrupted; every
// block is released on the way out by its owner.
struct Asks {
  Poll& poll;
  std::uint64_t counted = 0;

  void check(std::uint64_t costs) {
    poll.count((std::int64_t)(costs - counted) * 10);
    counted = costs;
  }
  void now(std::uint64_t costs) {
    check(costs);
    poll.look();
  }
};

// ---- One penalty ----------------------------------------------------------------------------

// A start l in the queue: the best start of the ends from `from` until the next start overtakes
// it. base = F(l) - lambda, and at = base + g(l, from).
struct Entry {
  int l, from;
  DD base, at;
};

// Ends at which two starts are compared in one pass of the kernels, at most, and the values one
// pass computes at most: two starts at each end, one at the end before them, and the front's.
const int kEnds = 4;
const int kValues = 2 * kEnds + 3;

// The queue of starts, entries [head, tail) of a sequence of at most n + 1, in chunks of up to
// 2^12 entries (fewer for a short channel): a chunk is taken when the tail first reaches it and
// given back once the head has left it. The queue is about as long as the widest cell, far
// shorter than n, so it holds a few chunks, and its storage is never zero-filled ahead of use.
const int kChunkBits = 12;

class Queue {
public:
  explicit Queue(int n)
      : bits_(chunk_bits(n)), mask_(((std::size_t)1 << bits_) - 1), owners_(chunks(n)),
        table_(chunks(n)), size_(chunks(n)) {}
  ~Queue() {
    clear();
    delete spare_;
  }
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // log2 of the entries of a chunk for n + 1 entries at most, the chunks, and the bytes they
  // and the tables take at most.
  static int chunk_bits(int n) {
    int bits = 4;
    while (bits < kChunkBits && ((std::size_t)1 << bits) <= (std::size_t)n)
      ++bits;
    return bits;
  }
  static std::size_t chunks(int n) {
    return ((std::size_t)n + 1) / ((std::size_t)1 << chunk_bits(n)) + 2;
  }
  static std::uint64_t bytes(int n) {
    return mul_bytes(chunks(n), (sizeof(Entry) << chunk_bits(n)) + sizeof(Block<Entry>) +
                                    sizeof(Block<Entry>*) + sizeof(Entry*));
  }

  int head = 0, tail = 0;

  Entry& operator[](int i) const { return table_[(std::size_t)i >> bits_][(std::size_t)i & mask_]; }
  void push(const Entry& e) {
    const std::size_t c = (std::size_t)tail >> bits_;
    if (!owners_[c]) {
      owners_[c] = spare_ ? spare_ : new Block<Entry>(mask_ + 1);
      table_[c] = owners_[c]->get();
      spare_ = nullptr;
    }
    (*this)[tail++] = e;
  }
  void pop_front() {
    ++head;
    if (((std::size_t)head & mask_) == 0) give_back(((std::size_t)head >> bits_) - 1);
  }
  // Empty, every chunk given back.
  void clear() {
    for (std::size_t i = 0; i < size_; ++i)
      give_back(i);
    head = tail = 0;
  }

private:
  void give_back(std::size_t i) {
    Block<Entry>*& chunk = owners_[i];
    if (!chunk) return;
    if (!spare_)
      spare_ = chunk;
    else
      delete chunk;
    chunk = nullptr;
    table_[i] = nullptr;
  }

  int bits_;
  std::size_t mask_;
  Block<Block<Entry>*> owners_;
  Block<Entry*> table_; // each owner's entries
  std::size_t size_;
  Block<Entry>* spare_ = nullptr;
};

struct Probe {
  Outputs out;
  Queue* queue; // for out.n outputs at least
  Asks* poll;
  std::uint64_t costs = 0;
  // Where the last start to join took over, from where the one before it did, and the same for
  // the start before: in a stretch where the cells widen the two alternate.
  int gap = 1, gap_before = 1;
  // The start expected to be the front at the end in hand, its place in the queue, and its
  // value there once computed.
  int front_start = -1, front_index = 0;
  bool front_done = false;
  DD front_value{0.0, 0.0};

  DD value(const Entry& e, int t) {
    ++costs;
    return dd_add(e.base, out.cost(e.l, t));
  }

  // out[q] = who[q]->base + g(who[q]->l, ends[q]) for q < m <= kValues: the costs side by
  // side through the kernels, which do the operations of Outputs::cost element by element.
  void values(DD* v, const Entry* const* who, const int* ends, int m) {
    double s0[kValues], s1[kValues], c[kValues];
    for (int q = 0; q < m; ++q) {
      const Bound &x = out.bounds[who[q]->l], &y = out.bounds[ends[q]];
      s0[q] = dd_difference(y.hi0, y.lo0, x.hi0, x.lo0);
      s1[q] = dd_difference(y.hi1, y.lo1, x.hi1, x.lo1);
    }
    out.kn->costs(c, s0, s1, m, out.offset);
    for (int q = 0; q < m; ++q)
      v[q] = dd_add(who[q]->base, c[q]);
    costs += (std::uint64_t)m;
  }

  // The information of every output a cell of its own, kValues costs a pass.
  DD singles() {
    DD sum{0.0, 0.0};
    Entry zero{0, 0, {0.0, 0.0}, {0.0, 0.0}};
    const Entry* who[kValues];
    int at[kValues];
    DD v[kValues];
    for (int j0 = 0; j0 < out.n; j0 += kValues) {
      const int m = std::min(kValues, out.n - j0);
      Entry starts[kValues];
      for (int q = 0; q < m; ++q) {
        starts[q] = zero;
        starts[q].l = j0 + q;
        who[q] = &starts[q];
        at[q] = j0 + q + 1;
      }
      values(v, who, at, m);
      for (int q = 0; q < m; ++q)
        sum = dd_add(sum, v[q].hi);
    }
    return sum;
  }

  // Compares c with b at ends[0..m) (increasing, inside (*lose, *beat)): the first where c wins
  // becomes *beat (c's value there *at_beat), the last before it where c loses *lose.
  void compare(const Entry& c, const Entry& b, const int* ends, int m, int* lose, int* beat,
               DD* at_beat) {
    const Entry* who[kValues];
    int at[kValues];
    for (int i = 0; i < m; ++i) {
      who[2 * i] = &c;
      who[2 * i + 1] = &b;
      at[2 * i] = at[2 * i + 1] = ends[i];
    }
    DD v[kValues];
    values(v, who, at, 2 * m);
    for (int i = 0; i < m; ++i) {
      if (dd_greater(v[2 * i], v[2 * i + 1])) {
        *beat = ends[i];
        *at_beat = v[2 * i];
        return;
      }
      *lose = ends[i];
    }
  }

  // Start c = {l, base} joins the queue for the ends after l, unless it is never the best: the
  // starts it beats wherever they would be best leave from the back, and it takes over from the
  // first end where it beats the one left before it. An end `win` where c is known to beat the
  // back (the end where it beat the start it removed) bounds the search.
  void enter(Entry c) {
    int win = -1;
    DD at_win{0.0, 0.0};
    Queue& q = *queue;
    while (q.tail > q.head) {
      const Entry& b = q[q.tail - 1];
      const int s = std::max(b.from, c.l + 1);
      // Consecutive starts take over at nearly the same distance from the one before, so the
      // first pass compares c with b at s and about s + gap at once (between the last two such
      // distances when they differ).
      int ends[kEnds], m = 0;
      const int g = (int)std::min<std::int64_t>((std::int64_t)s + std::min(gap, gap_before), out.n);
      const int last =
          gap == gap_before
              ? (gap == 1 ? g : std::min(g + 1, out.n))
              : (int)std::min<std::int64_t>((std::int64_t)s + std::max(gap, gap_before), out.n);
      if (win < 0) {
        for (int e = std::max(s + 1, gap == gap_before ? g - 1 : g); e <= last && m < kEnds; ++e)
          ends[m++] = e;
      } else {
        // c has just removed the start that took over from b at win, beating it there: c takes
        // over from b at win or a little before.
        for (int d : {4, 2, 1})
          if (win - d > s) ends[m++] = win - d;
      }
      const Entry* who[kValues];
      int at[kValues];
      int w = 0;
      who[w] = &c;
      at[w++] = s;
      if (b.from != s) {
        who[w] = &b;
        at[w++] = s;
      }
      for (int i = 0; i < m; ++i) {
        who[w] = &c;
        at[w++] = ends[i];
        who[w] = &b;
        at[w++] = ends[i];
      }
      // The value at end c.l + 1 of the start that will be the front then, along with the rest.
      const bool front = front_start >= 0 && !front_done;
      if (front) {
        who[w] = &q[front_index];
        at[w++] = c.l + 1;
      }
      DD v[kValues];
      values(v, who, at, w);
      if (front) {
        front_value = v[w - 1];
        front_done = true;
      }
      const DD vc = v[0], vb = b.from == s ? b.at : v[1];
      if (dd_greater(vc, vb)) { // c beats b from s on: b is never the best start again
        --q.tail;
        win = s;
        at_win = vc;
        continue;
      }
      int lose = s, beat = win;
      DD at_beat = at_win;
      for (int i = 0, o = b.from == s ? 1 : 2; i < m; ++i, o += 2) {
        if (dd_greater(v[o], v[o + 1])) {
          beat = ends[i];
          at_beat = v[o];
          break;
        }
        lose = ends[i];
      }
      if (beat < 0) {
        // c loses about s + gap too: galloping ends, and the last end, where a start that
        // loses never wins.
        if (lose == out.n) return;
        m = 0;
        for (std::int64_t d = 2 * (std::int64_t)gap; m < kEnds - 1 && lose + d < out.n; d *= 4)
          ends[m++] = (int)(lose + d);
        ends[m++] = out.n;
        compare(c, b, ends, m, &lose, &beat, &at_beat);
        if (beat < 0) return;
      }
      // The first end c wins at lies in (lose, beat]: each pass splits it in kEnds + 1, or,
      // after a removal, first tries the ends 1, 3, 9 and 27 before beat, where it most likely
      // is.
      for (bool near = win >= 0 && m > 0 && beat > ends[0]; beat - lose > 1;) {
        const int span = beat - lose;
        m = 0;
        if (near) {
          for (int d = 27; d >= 1; d /= 3)
            if (beat - d > lose) ends[m++] = beat - d;
        } else {
          m = std::min(kEnds, span - 1);
          for (int i = 1; i <= m; ++i)
            ends[i - 1] = lose + (int)((std::int64_t)i * span / (m + 1));
        }
        compare(c, b, ends, m, &lose, &beat, &at_beat);
        near = near && beat > ends[0];
      }
      gap_before = gap;
      gap = beat - s;
      c.from = beat;
      c.at = at_beat;
      q.push(c);
      return;
    }
    c.from = c.l + 1;
    c.at = win == c.from ? at_win : value(c, c.from);
    q.push(c);
  }

  // F(lambda) of all outputs; arg[t] (t = 1..n) is where the last cell of the best grouping of
  // outputs 0..t-1 starts.
  DD run(double lambda, int* arg) {
    Queue& q = *queue;
    q.clear();
    gap = gap_before = 1;
    DD f{0.0, 0.0};
    for (int t = 1; t <= out.n; ++t) {
      // The front once start t - 1 has joined, unless it removes that one: its value at t is
      // computed with the start's first comparisons when it took over before t.
      front_start = -1;
      front_done = false;
      if (q.tail > q.head) {
        front_index = q.head;
        while (front_index + 1 < q.tail && q[front_index + 1].from <= t)
          ++front_index;
        if (q[front_index].from < t) front_start = q[front_index].l;
      }
      enter(Entry{t - 1, 0, dd_add(f, -lambda), {0.0, 0.0}});
      while (q.tail - q.head >= 2 && q[q.head + 1].from <= t)
        q.pop_front();
      const Entry& best = q[q.head];
      f = best.from == t                        ? best.at
          : front_done && best.l == front_start ? front_value
                                                : value(best, t);
      arg[t] = best.l;
      poll->check(costs);
    }
    return f;
  }
};

// ---- The search over the penalty -------------------------------------------------------------

// A probe's outcome: its penalty, F, the count and information G of its grouping, the grouping.
struct Point {
  double lambda = 0.0;
  int k = 0;
  DD F{0.0, 0.0}, G{0.0, 0.0};
  int* arg = nullptr;
  bool end = false; // one cell, or every output a cell: known without a probe, lambda unknown
};

// The count and information of the grouping arg describes; with bounds non-null, its boundaries
// in bounds[0..k].
int walk(DD* G, int* bounds, const int* arg, const Outputs& out, std::uint64_t* costs) {
  int k = 0;
  DD g{0.0, 0.0};
  for (int t = out.n; t > 0; t = arg[t]) {
    g = dd_add(g, out.cost(arg[t], t));
    ++k;
  }
  *costs += (std::uint64_t)k;
  if (bounds) {
    int z = k;
    bounds[z] = out.n;
    for (int t = out.n; t > 0; t = arg[t])
      bounds[--z] = arg[t];
  }
  *G = g;
  return k;
}

// The information of the cells bounds[0..k], in double-double.
DD information(const int* bounds, int k, const Outputs& out, std::uint64_t* costs) {
  DD g{0.0, 0.0};
  for (int z = k - 1; z >= 0; --z)
    g = dd_add(g, out.cost(bounds[z], bounds[z + 1]));
  *costs += (std::uint64_t)k;
  return g;
}

// Cells p[0..x] (x < k) and q[0..y] (y > k), both best for one penalty: with d = y - k, the first
// m with q[m + d] <= p[m] gives r = p[0..m-1] + q[m+d..y], k cells. p's cell m-1..m holds q's cell
// m+d-1..m+d; exchanging their ends gives r and a grouping of x + y - k cells, whose information
// adds up to no less (the quadrangle inequality), so both are best for the penalty too. r is
// written over p (cells of p before m are r's own) and takes k + 1 entries.
void splice(int* p, int x, const int* q, int y, int k) {
  const int d = y - k;
  int m = 1;
  while (q[m + d] > p[m])
    ++m;
  for (int z = m; z <= k; ++z)
    p[z] = q[z + d];
  (void)x;
}

double log_of(double x) {
  return mm_log(x);
}

struct Search {
  Probe probe;
  Outputs out;
  int k;
  Asks* poll;
  int* spare[3]; // the groupings of a, b and the probe in hand, in some order
  Point a, b;    // the nearest probes with fewer and with more cells than k (k = 0: none)
  int probes = 0, budget = 0;
  double slope = -3.0; // d log lambda / d log k about k, the last one measured

  Search(const Outputs& o, Queue* queue, int* args, Asks* p, int k_)
      : probe{o, queue, p}, out(o), k(k_), poll(p) {
    for (int i = 0; i < 3; ++i)
      spare[i] = args + (std::size_t)i * ((std::size_t)o.n + 1);
  }

  int* free_arg() {
    for (int* s : spare)
      if (s != a.arg && s != b.arg) return s;
    return spare[0]; // not reached: three arrays, two held
  }

  Point run(double lambda) {
    poll->now(probe.costs);
    Point p;
    p.lambda = lambda;
    p.arg = free_arg();
    p.F = probe.run(lambda, p.arg);
    p.k = walk(&p.G, nullptr, p.arg, out, &probe.costs);
    ++probes;
    return p;
  }

  // log lambda against log (k + 1/2), the middle of the penalties that give k cells.
  static double abscissa(int count) { return log_of(count + 0.5); }

  // The penalty the points on either side point to. With both sides: the penalties that give
  // k cells lie between the increments I*(k + 1) - I*(k) and I*(k) - I*(k - 1), which about k
  // follow a power of k; the chord is the mean increment over b.k - a.k counts, exactly, so the
  // power law through it is taken at count + 1/2, its slope (log lambda against log k) from the
  // penalties. With one side only: extrapolated along the slope from p, the step doubled for
  // each probe before it that gave p's count again (where I*(k) flattens out, as near k = n, the
  // slope flattens too).
  double interpolate(const Point& p, int stuck, int count) const {
    const double target = abscissa(count);
    if (a.k && b.k && !a.end && !b.end) {
      // mean over j in (a.k, b.k] of (j / (k + 1/2))^slope, by the integral over the counts.
      const double e = slope + 1.0, ua = abscissa(a.k) - target, ub = abscissa(b.k) - target;
      const double mean = std::fabs(e) < 1e-3
                              ? (ub - ua) / (b.k - a.k)
                              : (exp_of(e * ub) - exp_of(e * ua)) / (e * (b.k - a.k));
      return chord() / (mean * (count + 0.5));
    }
    const double step = slope * (target - abscissa(p.k));
    return exp_of(log_of(p.lambda) + std::ldexp(step, std::min(stuck, 16)));
  }

  // Takes p as the new a or b when it is nearer k than the one held; updates the slope.
  void take(const Point& p, const Point* before) {
    if (before && before->k != p.k && (before->k < k) == (p.k < k)) {
      const double s =
          (log_of(p.lambda) - log_of(before->lambda)) / (abscissa(p.k) - abscissa(before->k));
      slope = std::max(-50.0, std::min(-0.2, s));
    }
    if (p.k < k && (a.k == 0 || p.k >= a.k)) a = p;
    if (p.k > k && (b.k == 0 || p.k <= b.k)) b = p;
    if (a.k && b.k && !a.end && !b.end)
      slope = std::max(-50.0, std::min(-0.2, (log_of(b.lambda) - log_of(a.lambda)) /
                                                 (abscissa(b.k) - abscissa(a.k))));
  }

  // One of the groupings whose place on I*(k) is known exactly, without a probe: a single cell
  // (k = 1), or every output a cell of its own (k = n).
  Point end_point(bool every_output) {
    Point p;
    p.arg = free_arg();
    p.end = true;
    p.k = every_output ? out.n : 1;
    for (int t = 1; t <= out.n; ++t)
      p.arg[t] = every_output ? t - 1 : 0;
    walk(&p.G, nullptr, p.arg, out, &probe.costs);
    return p;
  }

  double chord() const {
    const DD d = dd_add(b.G, dd_neg(a.G));
    return (d.hi + d.lo) / (double)(b.k - a.k);
  }

  // F(lambda) of a grouping of count cells and information G.
  static DD penalised(DD G, double lambda, int count) {
    return dd_add(G, dd_neg(dd_product(lambda, (double)count)));
  }

  // Whether F(lambda) of probe p exceeds what a and b reach at its penalty by no more than the
  // tolerance: then all three are best for it.
  bool collinear(const Point& p) const {
    const DD line_a = penalised(a.G, p.lambda, a.k), line_b = penalised(b.G, p.lambda, b.k);
    const DD line = dd_greater(line_a, line_b) ? line_a : line_b;
    const DD above = dd_add(p.F, dd_neg(line));
    return above.hi + above.lo <= kTolerance * std::fabs(b.G.hi);
  }

  enum Outcome { kLanded, kSpliced, kFailed, kEstimated };

  // Splices the groupings of lo (fewer cells than k) and hi (more) into cells[0..k], both best
  // at p's penalty, and certifies the result: F(lambda) + lambda k - G(cells) within the
  // tolerance.
  Outcome splice_at(int* cells, const Point& p, const Point& lo, const Point& hi,
                    PenaltyReport* report) {
    int* q = nullptr;
    for (int* s : spare)
      if (s != lo.arg && s != hi.arg) q = s;
    DD g;
    const int y = walk(&g, q, hi.arg, out, &probe.costs);
    const int x = walk(&g, cells, lo.arg, out, &probe.costs);
    splice(cells, x, q, y, k);
    const DD G = information(cells, k, out, &probe.costs);
    const DD gap = dd_add(dd_add(p.F, dd_product(p.lambda, (double)k)), dd_neg(G));
    const double certificate = gap.hi + gap.lo;
    if (report) report->certificate = certificate;
    return certificate <= kCertified * std::fabs(b.G.hi) ? kSpliced : kFailed;
  }

  // The search for k cells from the penalty first. Exact: kLanded (cells[0..k] from one probe),
  // kSpliced, or kFailed when the probes ran out. Not exact: it ends with the penalty it would
  // try next in *next, at the latest after `most` probes or once the counts on either side are
  // within 2 (kEstimated), or with a probe's own on k cells (kLanded).
  Outcome search(int* cells, double first, bool exact, int most, double* next,
                 PenaltyReport* report) {
    double lambda = first;
    bool chord_probe = false;
    int moved = 0; // the end the last probe moved: -1 a, +1 b, 0 neither
    int stuck = 0; // probes in a row on one side, while the other has none, that gave one count
    Point last;
    for (;;) {
      if (probes >= budget || (!exact && most-- <= 0)) {
        *next = lambda;
        return exact ? kFailed : kEstimated;
      }
      const Point p = run(lambda);
      if (p.k == k) {
        DD g;
        if (exact) walk(&g, cells, p.arg, out, &probe.costs);
        *next = lambda;
        return kLanded;
      }
      if (chord_probe && exact) {
        // a, b and p all best at p's penalty: the two nearest k are spliced. Otherwise p lies
        // strictly above the chord, which in exact arithmetic puts its count strictly between.
        if (collinear(p))
          return splice_at(cells, p, p.k < k && p.k > a.k ? p : a, p.k > k && p.k < b.k ? p : b,
                           report);
        if (!(p.k > a.k && p.k < b.k)) return kFailed; // rounding has lost the bracket
      }
      const int before_a = a.k, before_b = b.k, width = b.k - a.k;
      const bool interpolated = a.k && b.k && !chord_probe;
      take(p, last.k ? &last : nullptr);
      const int now = a.k != before_a ? -1 : b.k != before_b ? 1 : 0;
      const bool stalled = now == 0;
      // An interpolation that lands on the side of the last one again leaves the other end where
      // it was (as on a curve of steps, or whose counts near k lie on one chord): the next aims
      // past k, as far beyond it as the end that moved is before it.
      const bool again = interpolated && now != 0 && now == moved;
      moved = interpolated ? now : 0;
      last = p;
      if (!exact && a.k && b.k && b.k - a.k <= 2) {
        *next = chord();
        return kEstimated;
      }
      stuck = a.k && b.k ? 0 : stalled ? stuck + 1 : 0;
      if (exact && stuck >= 3 && !(a.k && b.k)) {
        // One side only, and stuck: where the cell costs' rounding swamps the last increments
        // of I*(k) no penalty may give more cells (or fewer), but the end of I*(k) on the other
        // side is known.
        if (a.k)
          b = end_point(true);
        else
          a = end_point(false);
      }
      // An interpolation that did not halve the bracket is followed by a chord, so that the
      // worst case is bisection of the counts, unless the end it moved came within a quarter of
      // the bracket of k: then the far end is the one to bring in, by aiming past k.
      const bool halved = 2 * (b.k - a.k) <= width;
      const int moved_to = now > 0 ? b.k - k : k - a.k;
      const bool close = now != 0 && 4 * moved_to <= b.k - a.k;
      int count = k;
      if (a.k && b.k && (again || (interpolated && !halved && close)))
        count = now > 0 ? std::max(a.k + 1, 2 * k - b.k) : std::min(b.k - 1, 2 * k - a.k);
      lambda = interpolate(p, stuck, count);
      const bool poor = interpolated && !halved && !close;
      chord_probe = a.k && b.k &&
                    (stalled || poor || a.end || b.end || b.k - a.k <= 2 ||
                     !(lambda < a.lambda && lambda > b.lambda));
      if (chord_probe) lambda = chord();
    }
  }
};

// The boundaries of a best grouping of n outputs into k >= runs cells: every run start, and the
// first outputs that start none as the others (among groupings that tie, the last cells start
// earliest, as on the table path).
void refine(int* cells, const int* starts, int runs, int n, int k) {
  int z = 1, extra = k - runs, run = 1;
  for (int y = 1; y < n && z < k; ++y) {
    const bool start = run < runs && starts[run] == y;
    if (start) ++run;
    if (start || extra > 0) {
      if (!start) --extra;
      cells[z++] = y;
    }
  }
}

// Coarse blocks for k cells of n outputs, `merged` from runs of equal ratio or not: 0 when the
// outputs are too few to gain from them. Never more for n outputs than for n merged ones.
int coarse_blocks(int n, int k, bool merged) {
  const double most = (double)kCoarsePerCell * (double)k, fine = (double)n / kCoarseShare;
  if (fine >= most) return (int)most;
  return merged && fine >= (double)kCoarseLeast * k ? (int)fine : 0;
}

std::uint64_t penalty_own_bytes(int n, int k) {
  const std::uint64_t un = (std::uint64_t)n + 1;
  std::uint64_t bytes = mul_bytes(un, sizeof(int));                   // run starts
  bytes = add_bytes(bytes, mul_bytes(un, sizeof(Bound)));             // prefix sums
  bytes = add_bytes(bytes, Queue::bytes(n));                          // the queue
  bytes = add_bytes(bytes, mul_bytes(mul_bytes(un, 3), sizeof(int))); // three groupings
  const int blocks = coarse_blocks(n, k, true);
  if (blocks > 0) bytes = add_bytes(bytes, mul_bytes((std::uint64_t)blocks + 1, sizeof(Bound)));
  return bytes;
}

std::uint64_t penalty_bytes(int n, int k, int threads) {
  // The fallback runs once the search's own blocks are released, on the same team.
  return std::max(penalty_own_bytes(n, k), monotone_path.bytes(n, k, threads));
}

int penalty_threads(int, int, int) {
  // One thread: probes side by side ran slower than one after another, and a probe split into
  // segments would change which start wins an end.
  return 1;
}

// True with cells[0..k] filled when the search found them; false when the probes ran out.
bool penalty_cells(int* cells, const Channel& ch, int k, const Control& control, double offset,
                   int budget, PenaltyReport* report) {
  const int n = ch.n;
  Stop stop(control.interrupted, control.within);
  Poll counted(stop);
  Asks poll{counted};
  // Outputs of equal likelihood ratio are merged first: the information of a cell, as a function
  // of how much of a run of one ratio it holds, is convex (a cell's information is the
  // perspective of a convex function, so linear along a ray), so moving a boundary inside a run to
  // one of the run's ends loses nothing. A best grouping therefore cuts no run, and I*(k) of the
  // merged outputs is the channel's own; the flat stretches of I*(k) inside runs are gone.
  Block<int> starts((std::size_t)n + 1, counted);
  const int runs = ratio_runs(starts.get(), ch, counted);
  if (report) report->runs = runs;
  if (k >= runs) {
    refine(cells, starts.get(), runs, n, k);
    return true;
  }
  // The prefix sums at the runs' first outputs: the same pairs as over every output, so a cell of
  // runs has the sums of the same outputs on the other paths, to the bit.
  Block<Bound> bounds((std::size_t)runs + 1, counted);
  {
    double h0 = 0.0, l0 = 0.0, h1 = 0.0, l1 = 0.0;
    int run = 0;
    for (int y = 0; y <= n; ++y) {
      if (y == starts[run]) bounds[(std::size_t)run++] = Bound{h0, l0, h1, l1};
      if (y == n) break;
      if (y % 4096 == 4095) counted.count(4096 * 30); // some 30 ns an output
      dd_accumulate(&h0, &l0, ch.p[(std::size_t)y * ch.stride]);
      dd_accumulate(&h1, &l1, ch.p[(std::size_t)y * ch.stride + 1]);
    }
  }
  const Outputs out{bounds.get(), runs, bits_per_nat(), offset, &kernels()};
  Queue queue(runs);
  Block<int> args(3 * ((std::size_t)runs + 1), counted);
  Search full(out, &queue, args.get(), &poll, k);
  full.budget = budget;

  // The first penalty from the same problem on blocks of outputs, or, with none, from the
  // information of single outputs spread as I*(k) ~ I - c / k^2 spreads it (slope -3).
  double first = 0.0;
  const int blocks = coarse_blocks(runs, k, runs < n);
  if (blocks > 0) {
    Block<Bound> coarse((std::size_t)blocks + 1);
    for (int j = 0; j <= blocks; ++j)
      coarse[(std::size_t)j] = bounds[(std::size_t)((std::int64_t)j * runs / blocks)];
    const Outputs cout{coarse.get(), blocks, out.L, offset, out.kn};
    Search c(cout, &queue, args.get(), &poll, k);
    c.budget = budget;
    const DD single = c.probe.singles();
    const double guess = 2.0 * single.hi / ((k + 0.5) * (k + 0.5) * (k + 0.5));
    c.search(nullptr, guess, false, kCoarseProbes, &first, nullptr);
    full.probes = c.probes;
    full.slope = c.slope;
    full.probe.costs = c.probe.costs;
    if (report) report->coarse_probes = c.probes;
  } else {
    const DD single = full.probe.singles();
    first = 2.0 * single.hi / ((k + 0.5) * (k + 0.5) * (k + 0.5));
  }
  double unused = 0.0;
  const int coarse_probes = full.probes;
  const Search::Outcome outcome = full.search(cells, first, true, 0, &unused, report);
  if (report) {
    report->probes = full.probes - coarse_probes;
    report->costs = full.probe.costs;
    report->spliced = outcome == Search::kSpliced;
  }
  if (outcome != Search::kLanded && outcome != Search::kSpliced) return false;
  for (int z = 0; z <= k; ++z)
    cells[z] = starts[(std::size_t)cells[z]];
  return true;
}

void penalty_path_search(int* cells, const Channel& ch, int k, const Control& control,
                         double offset) {
  penalty_search(cells, ch, k, control, offset, penalty_budget, nullptr);
}

} // namespace

void penalty_search(int* cells, const Channel& ch, int k, const Control& control, double offset,
                    int budget, PenaltyReport* report) {
  cells[0] = 0;
  cells[k] = ch.n;
  if (k == 1) return;
  if (budget > 0 && penalty_cells(cells, ch, k, control, offset, budget, report)) return;
  if (report) report->fell_back = true;
  monotone_path.search(cells, ch, k, control, offset);
}

// No curve: a penalty finds one count at a time.
const DesignPath penalty_path = {"penalty",           penalty_bytes, penalty_threads,
                                 penalty_path_search, nullptr,       nullptr};

} // namespace orvane
