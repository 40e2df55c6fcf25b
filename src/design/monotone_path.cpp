// The monotone path: for outputs in likelihood-ratio order, each layer's row maxima by monotone
// divide and conquer on double-double prefix sums.
//
// In likelihood-ratio order the cell costs satisfy the quadrangle inequality, so in each layer z
// the first output of the last cell of the best split of 0..t, arg(t), never decreases in t. A
// layer is then solved as a tree: the middle row of a range of rows is scanned over the columns
// its neighbours' results allow, and its arg max bounds the two halves. The tree depends only on
// n and k; its large nodes are scanned in pieces by the whole team and the small ones are solved
// whole by one member, so which thread does what never changes a result: every candidate is
// computed by the same operations, and the leftmost maximum of a range is exact whatever the
// pieces.
// Two layers of S are live; each layer's arg max is kept as the positions of its rows in a
// monotone staircase, 2 (n - k + 1) bits. Of the last layer only the right spine of its tree is
// computed, down to its last row.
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

// Outputs per step of a scan: its sums, ratios and logarithms stay in the first-level cache.
const int kStep = 256;
// Columns per piece of a scan shared by the team.
const int kPiece = 256;
// Units of work (Poll::count, about a nanosecond each) of a candidate (its sums, two logarithms)
// and of a packed row.
const int kCandidateUnits = 6;
const int kPackUnits = 2;
// Nodes whose middle rows are scanned together deep in a tree.
const int kGroup = 64;
// Nodes of a layer's frontier at most, for each member of the team: a node is split while its
// work is more than a sixteenth of a member's share, so a frontier holds at most 32 split
// children per member.
const int kFrontier = 64;

struct Best {
  double value;
  int arg;
};

// Rows ta..tb (inclusive; empty when ta > tb) whose arg max lies in lo..hi.
struct Node {
  int ta, tb, lo, hi;
};

inline int middle(const Node& v) {
  return v.ta + (v.tb - v.ta) / 2;
}

// The nodes of one phase, shared by the team: each node's share of the phase's tasks (node v holds
// tasks first[v]..first[v+1]-1, found by bisection), whether it is split, and whether any is.
// Written by the member that finishes the phase before, read by every member after its barrier.
struct Frontier {
  Node* nodes;
  int* first;
  unsigned char* splits;
  int size;
  bool any_split;
};

struct Monotone {
  // Layers 0..k-1; layer z holds the rows t in z..last(z). A design's band is cut (rows =
  // n - k + 1 rows a layer, the t that leave a cell for each layer after it); the curve's is not
  // (rows = n: every t, so that row n - 1 of every layer is the best of z + 1 cells).
  int n, k, rows;
  double offset;
  const Kernels* kn;
  Prefix pre;
  double* S[2];               // S of layer z at S[z % 2][t]
  int* arg[2];                // the layer's arg max, likewise
  std::uint64_t* bits;        // the packed arg max of layers 1..k-2 (null: none kept)
  const std::size_t* offsets; // layer z's at bits + offsets[z]
  int frontier_capacity;      // nodes of a frontier
  Frontier frontier[2];       // of the running phase and of the following one, by phase parity
  Best* pieces[2];            // results of a phase's pieces, by phase parity
  Deals* deals;               // the tasks of the running phase and of the following one
  // Tasks of a phase done, by phase parity: the member that does the last one prepares the
  // following phase's frontier.
  std::atomic<int> done[2] = {{0}, {0}};
  double share = 0.0; // the work of a node solved whole, at most (0: every node is solved whole)

  int last(int z) const { return std::min(n - 1, z + rows - 1); }
  int rows_at(int z) const { return last(z) - z + 1; }

  // The leftmost maximum of S(l - 1, z - 1) + g(l, t) over l in la..lb (la <= lb <= t).
  Best scan(int z, int t, int la, int lb, Poll& poll) const {
    double s0[kStep], s1[kStep], c[kStep];
    const double* prev = S[(z - 1) % 2];
    Best best{0.0, -1};
    for (int l0 = la; l0 <= lb; l0 += kStep) {
      const int len = std::min(kStep, lb - l0 + 1);
      kn->range_sums(s0, s1, pre, l0, len, t + 1);
      kn->costs(c, s0, s1, len, offset);
      const double* p = prev + (l0 - 1);
      int q = 0;
      if (best.arg < 0) {
        best = {p[0] + c[0], l0};
        q = 1;
      }
      for (; q < len; ++q) {
        const double v = p[q] + c[q];
        if (v > best.value) best = {v, l0 + q};
      }
      poll.count(len * kCandidateUnits);
    }
    return best;
  }

  // The columns row m of node v is scanned over in layer z: the node's bounds, cut to l <= m and
  // to l >= the arg max of row m one layer before (the last cell of a split into more cells
  // starts no earlier). Empty (first > last) for a node without rows.
  struct Columns {
    int first, last;
  };
  Columns columns(int z, const Node& v) const {
    if (v.ta > v.tb) return {v.lo, v.lo - 1};
    const int m = middle(v);
    const int below = z >= 2 ? arg[(z - 1) % 2][m] : z;
    return {std::max(v.lo, std::min(below, std::min(v.hi, m))), std::min(v.hi, m)};
  }

  // The middle rows of nodes[0..count) at once: their candidates share each pass of the kernels,
  // so the many short scans deep in a tree cost what long ones do. Each node's candidates are
  // offered in increasing l, so each result is the leftmost maximum, as scan gives it.
  void scan_all(int z, const Node* nodes, int count, Best* best, Poll& poll) const {
    double s0[kStep], s1[kStep], c[kStep];
    struct Segment {
      int node, l0, len, at;
    } segments[kStep];
    const double* prev = S[(z - 1) % 2];
    int fill = 0, used = 0;
    auto flush = [&] {
      kn->costs(c, s0, s1, fill, offset);
      for (int g = 0; g < used; ++g) {
        const Segment& e = segments[g];
        Best& b = best[e.node];
        const double* p = prev + (e.l0 - 1);
        const double* cost = c + e.at;
        int q = 0;
        if (b.arg < 0) {
          b = {p[0] + cost[0], e.l0};
          q = 1;
        }
        for (; q < e.len; ++q) {
          const double v = p[q] + cost[q];
          if (v > b.value) b = {v, e.l0 + q};
        }
      }
      poll.count(fill * kCandidateUnits);
      fill = used = 0;
    };
    for (int i = 0; i < count; ++i) {
      best[i] = {0.0, -1};
      const Columns cols = columns(z, nodes[i]);
      const int end = middle(nodes[i]) + 1;
      for (int l0 = cols.first; l0 <= cols.last;) {
        if (fill == kStep) flush();
        const int len = std::min(kStep - fill, cols.last - l0 + 1);
        kn->range_sums(s0 + fill, s1 + fill, pre, l0, len, end);
        segments[used++] = Segment{i, l0, len, fill};
        fill += len;
        l0 += len;
      }
    }
    if (fill > 0) flush();
  }

  // The layer's trees below nodes[0..count) (count <= kGroup), a depth of them at a time;
  // scratch holds kGroup * 2 nodes for each depth below.
  void solve(int z, const Node* nodes, int count, Node* scratch, Poll& poll) const {
    if (count == 0) return;
    Best best[kGroup];
    scan_all(z, nodes, count, best, poll);
    double* cur = S[z % 2];
    int* a = arg[z % 2];
    int children = 0;
    for (int i = 0; i < count; ++i) {
      const Node& v = nodes[i];
      const int m = middle(v);
      cur[m] = best[i].value;
      a[m] = best[i].arg;
      if (v.ta <= m - 1) scratch[children++] = Node{v.ta, m - 1, v.lo, best[i].arg};
      if (m + 1 <= v.tb) scratch[children++] = Node{m + 1, v.tb, best[i].arg, v.hi};
    }
    for (int g = 0; g < children; g += kGroup)
      solve(z, scratch + g, std::min(kGroup, children - g), scratch + 2 * kGroup, poll);
  }

  // The last layer needs only its last row, where the backtracking starts. The tree's nodes that
  // hold it are its right spine: each scans its middle row over the columns its parent leaves,
  // exactly as in the whole tree, so the row comes out the same, after log2 rows of them.
  void spine(int z, Node v, Poll& poll) const {
    for (;;) {
      const int mid = middle(v);
      const Columns c = columns(z, v);
      const Best best = scan(z, mid, c.first, c.last, poll);
      S[z % 2][mid] = best.value;
      arg[z % 2][mid] = best.arg;
      if (mid == v.tb) return;
      v = Node{mid + 1, v.tb, best.arg, v.hi};
    }
  }

  // Layer 0: S(t, 0) = g(0, t), t in ta..tb - 1, from the prefix sums.
  void first_layer(int ta, int tb, Poll& poll) const {
    double s0[kStep], s1[kStep];
    for (int t0 = ta; t0 < tb; t0 += kStep) {
      const int len = std::min(kStep, tb - t0);
      for (int q = 0; q < len; ++q) {
        const int e = t0 + q + 1;
        s0[q] = std::max(0.0, pre.hi[0][e] + pre.lo[0][e]);
        s1[q] = std::max(0.0, pre.hi[1][e] + pre.lo[1][e]);
      }
      kn->costs(S[0] + t0, s0, s1, len, offset);
      poll.count(len * kCandidateUnits);
    }
  }

  // Row t of layer z is the set bit at (t - z) + (arg(t) - z): both parts increase with t.
  void pack(int z, int ta, int tb, Poll& poll) const {
    const int* a = arg[z % 2];
    std::uint64_t* layer = bits + offsets[z];
    const std::size_t first = ((std::size_t)(ta - z) + (std::size_t)(a[ta] - z)) / 64;
    std::size_t at = first, word = 0;
    auto flush = [&](bool last) {
      if (at == first || last) // a word another chunk may share
        __atomic_fetch_or(&layer[at], word, __ATOMIC_RELAXED);
      else
        layer[at] = word;
    };
    for (int t = ta; t <= tb; ++t) {
      const std::size_t q = (std::size_t)(t - z) + (std::size_t)(a[t] - z);
      if (q / 64 != at) {
        flush(false);
        at = q / 64;
        word = 0;
      }
      word |= std::uint64_t(1) << (q % 64);
    }
    flush(true);
    poll.count((tb - ta + 1) * kPackUnits);
  }

  // arg(t) of layer z from its bits: the (t - z + 1)-th set bit, looked for from word `from` on,
  // `before` set bits lying before it (0 and 0: from the layer's start).
  int unpack(int z, int t, Poll& poll, std::size_t from = 0, int before = 0) const {
    const std::uint64_t* layer = bits + offsets[z];
    int left = t - z - before; // set bits to pass
    for (std::size_t w = from;; ++w) {
      std::uint64_t word = layer[w];
      const int count = __builtin_popcountll(word);
      if (left >= count) {
        left -= count;
        if (w % 4096 == 4095) poll.count(4096); // some 1 ns a word
        continue;
      }
      for (; left > 0; --left)
        word &= word - 1;
      const int q = (int)(w * 64) + __builtin_ctzll(word);
      return q - (t - z) + z;
    }
  }
};

// ---- The team's schedule ---------------------------------------------------------------------

// About the candidates a node's subtree evaluates: its rows and columns, log2 of its rows times.
double work(const Monotone::Columns& c, const Node& v) {
  const int rows = v.tb - v.ta + 1;
  int depth = 1;
  for (int r = rows; r > 1; r >>= 1)
    ++depth;
  return (double)(rows + (c.last - c.first + 1)) * depth;
}

int pieces(const Monotone::Columns& c) {
  return (c.last - c.first + 1 + kPiece - 1) / kPiece;
}

// Each node's share of the tasks of a phase of layer z over f's nodes.
void prepare(const Monotone& m, int z, Frontier& f) {
  f.any_split = false;
  f.first[0] = 0;
  for (int v = 0; v < f.size; ++v) {
    const Monotone::Columns c = m.columns(z, f.nodes[v]);
    const bool split = m.share > 0.0 && work(c, f.nodes[v]) > m.share;
    f.splits[v] = split;
    f.any_split = f.any_split || split;
    f.first[v + 1] = f.first[v] + (split ? pieces(c) : 1);
  }
}

// A layer runs in phases over a frontier of the tree: a node worth more than a share of the
// layer's work has its middle row scanned in pieces by the whole team, and its children join the
// next frontier; a smaller node is solved whole, as one task, beside the pieces. A layer ends when
// no node of its frontier is split. The arg max of the layer before is packed in the first phase
// of the next, and the last layer's in a phase of its own.
struct Schedule {
  Monotone& m;
  int member;
  Node* scratch; // this member's, for solve
  Poll& poll;    // this member's count of its work
  int phase = 0;

  // Rows per packing task.
  static const int kPackRows = 4 * kPiece;

  // Runs one phase of layer z over the current frontier (z = k: only the packing of layer k - 1).
  // Returns false when the layer is done.
  bool run(Team& team, int z, bool opening) {
    const int q = phase % 2;
    Deal& deal = (*m.deals)[q];
    const Frontier& f = m.frontier[q];
    const int packs =
        m.bits && z >= 2 && opening ? (m.rows_at(z - 1) + kPackRows - 1) / kPackRows : 0;
    const int count = z < m.k ? f.size : 0;
    const int tasks = f.first[count];
    const int total = tasks + packs;
    Best* out = m.pieces[q];
    // The nodes' tasks, in the order of their rows, then the packing.
    int visited = 0;
    for (int i; (i = deal.take(member, team.size(), total, &visited)) >= 0;) {
      if (i >= tasks) {
        const int ta = (z - 1) + (i - tasks) * kPackRows;
        m.pack(z - 1, ta, std::min(ta + kPackRows - 1, m.last(z - 1)), poll);
      } else {
        const int v = (int)(std::upper_bound(f.first + 1, f.first + count + 1, i) - (f.first + 1));
        const Node& d = f.nodes[v];
        if (!f.splits[v]) {
          if (z == m.k - 1)
            m.spine(z, d, poll);
          else
            m.solve(z, &d, 1, scratch, poll);
        } else {
          const Monotone::Columns c = m.columns(z, d);
          const int la = c.first + (i - f.first[v]) * kPiece;
          out[i] = m.scan(z, middle(d), la, std::min(c.last, la + kPiece - 1), poll);
        }
      }
      // Acquire and release: the member that does the last task sees every result of the phase.
      if (m.done[q].fetch_add(1, std::memory_order_acq_rel) + 1 == total) finish(z, q);
    }
    if (total == 0 && member == 0) finish(z, q);
    const bool more = f.any_split;
    // The following phase's deal, idle since the phase before this one ended.
    (*m.deals)[(phase + 1) % 2].reset(member);
    team.sync();
    ++phase;
    return more;
  }

  // The following phase's frontier, once every task of this one is done: the children of the
  // split nodes with the results of their pieces, or the next layer's root.
  void finish(int z, int q) {
    const Frontier& f = m.frontier[q];
    Frontier& next = m.frontier[1 - q];
    if (f.any_split) {
      reduce(z, f, next);
      prepare(m, z, next);
    } else if (z + 1 < m.k) {
      next.nodes[0] = Node{z + 1, m.last(z + 1), z + 1, m.last(z + 1)};
      next.size = 1;
      prepare(m, z + 1, next);
    } else {
      next.size = 0;
      next.first[0] = 0;
      next.any_split = false;
    }
    m.done[q].store(0, std::memory_order_relaxed); // its phase has no task left to count
  }

  // The pieces of the split nodes into their results and their children, the next frontier.
  void reduce(int z, const Frontier& f, Frontier& next) {
    const Best* in = m.pieces[phase % 2];
    int kept = 0; // a node solved whole has a slot among the pieces too, unused
    for (int i = 0; i < f.size; ++i) {
      if (!f.splits[i]) continue;
      const Node d = f.nodes[i];
      const int mid = middle(d);
      Best best = in[f.first[i]];
      for (int j = f.first[i] + 1; j < f.first[i + 1]; ++j)
        if (in[j].value > best.value) best = in[j];
      m.S[z % 2][mid] = best.value;
      m.arg[z % 2][mid] = best.arg;
      const Node children[2] = {{d.ta, mid - 1, d.lo, best.arg}, {mid + 1, d.tb, best.arg, d.hi}};
      const bool last = z == m.k - 1; // the last layer: its right spine only
      for (int side = last ? 1 : 0; side < 2; ++side) {
        const Node& c = children[side];
        if (c.ta > c.tb) continue;
        if (kept < m.frontier_capacity)
          next.nodes[kept++] = c;
        else if (last)
          m.spine(z, c, poll); // not met: see kFrontier
        else
          m.solve(z, &c, 1, scratch, poll); // not met: see kFrontier
      }
    }
    next.size = kept;
  }
};

struct Shared {
  Monotone* m;
  Node* scratch; // scratch_nodes(m.rows) nodes for each member
};

// The scratch solve needs below a layer's tree of `rows` rows: 2 kGroup nodes for each depth.
std::size_t scratch_nodes(int rows) {
  int depth = 1;
  for (int r = rows; r > 0; r >>= 1)
    ++depth;
  return (std::size_t)depth * 2 * kGroup;
}

void monotone_task(void* context, Team& team, int member) {
  Shared& shared = *static_cast<Shared*>(context);
  Monotone& m = *shared.m;
  Schedule s{m, member, shared.scratch + (std::size_t)member * scratch_nodes(m.rows), team.poll()};
  // Layer 0 in runs of rows; member 0 meanwhile readies layer 1's root (its columns need no
  // result of layer 0). A node is split while its work is more than a sixteenth of what each
  // member has to do.
  if (member == 0) {
    const int top = m.last(1);
    const double layer = work(Monotone::Columns{1, top}, Node{1, top, 1, top});
    m.share = team.size() > 1 ? layer / (16.0 * team.size()) : 0.0;
    Frontier& root = m.frontier[1];
    root.nodes[0] = Node{1, top, 1, top};
    root.size = m.k > 1 ? 1 : 0;
    prepare(m, 1, root);
  }
  {
    const int rows = m.rows_at(0);
    const int runs = (rows + kPiece - 1) / kPiece;
    int visited = 0;
    for (int i; (i = (*m.deals)[0].take(member, team.size(), runs, &visited)) >= 0;)
      m.first_layer(i * kPiece, std::min(rows, (i + 1) * kPiece), s.poll);
    (*m.deals)[1].reset(member);
    s.phase = 1;
    team.sync();
  }
  for (int z = 1; z < m.k; ++z) {
    for (bool opening = true; s.run(team, z, opening); opening = false) {
    }
  }
}

// Words of the packed arg max of a layer of `rows` rows: its staircase holds 2 rows bits.
std::size_t layer_words(int rows) {
  return ((std::size_t)2 * (std::size_t)rows + 63) / 64;
}

// Pieces of one phase at most: one per split node and one per kPiece columns of them.
int piece_capacity(int rows, int frontier) {
  return 2 * frontier + (rows + frontier) / kPiece + 2;
}

// Where the packed arg max of layers 1..k-2 lie, each layer rows_at(z) rows: offsets[z] for z in
// 1..k-2 and offsets[k-1] their total (offsets null: the total alone).
std::uint64_t layer_offsets(std::size_t* offsets, int n, int k, int rows) {
  std::uint64_t total = 0;
  for (int z = 1; z <= k - 2; ++z) {
    if (offsets) offsets[z] = (std::size_t)total;
    total += layer_words(std::min(n - 1, z + rows - 1) - z + 1);
  }
  if (offsets && k >= 2) offsets[k - 1] = (std::size_t)total;
  return total;
}

// The storage of a layered search of n outputs in k layers of `rows` rows at most, keeping the
// packed arg max of layers 1..k-2, on a team of `threads`.
std::uint64_t layered_bytes(int n, int k, int rows, int threads) {
  const std::uint64_t un = (std::uint64_t)n, uk = (std::uint64_t)k;
  const std::uint64_t team = (std::uint64_t)(threads > 1 ? threads : 1);
  std::uint64_t bytes = mul_bytes(4 * (un + 1), sizeof(double));              // prefix sums
  bytes = add_bytes(bytes, mul_bytes(2 * un, sizeof(double) + sizeof(int)));  // S, arg
  bytes = add_bytes(bytes, mul_bytes(layer_offsets(nullptr, n, k, rows), 8)); // packed arg
  bytes = add_bytes(bytes, mul_bytes(uk + 1, sizeof(std::size_t)));           // their offsets
  bytes = add_bytes(bytes, (uk + 1) * sizeof(int));                           // cells
  // The team's two frontiers with their task offsets and flags and the pieces, each member's
  // scratch, the cursors and the team itself.
  const std::uint64_t frontier = (std::uint64_t)kFrontier * team;
  const int most = rows > 0 ? rows : 1;
  bytes =
      add_bytes(bytes, mul_bytes(frontier, 2 * (sizeof(Node) + sizeof(int) + 1)) + 2 * sizeof(int));
  bytes = add_bytes(
      bytes, mul_bytes((std::uint64_t)piece_capacity(most, (int)frontier), 2 * sizeof(Best)));
  bytes = add_bytes(bytes, mul_bytes(team, scratch_nodes(most) * sizeof(Node)));
  return add_bytes(bytes, Deals::bytes(threads) + team_bytes(threads));
}

std::uint64_t monotone_bytes(int n, int k, int threads) {
  return layered_bytes(n, k, n - k + 1, threads);
}

std::uint64_t monotone_curve_bytes(int n, int kmax, int threads) {
  // Beside the layers of every t, the count of the set bits before each 512 of a layer's packed
  // arg max, one layer at a time while the cells of every count are read back.
  const std::uint64_t index = mul_bytes(layer_words(n) / 8 + 2, sizeof(std::uint32_t));
  return add_bytes(layered_bytes(n, kmax, n, threads), index);
}

int monotone_threads(int n, int k, int available) {
  // A layer's work is some n log2 n candidates of about 6 ns, shared out in phases that each end
  // in a barrier. A team costs processor time: its start (tens of microseconds a thread), the
  // short phases at the top of each layer's tree, and shares of work that run slower side by
  // side; at N = 8000, K = 16 (some 10 ms on one thread) two threads take 1.2-1.4 times the
  // processor time of one and six twice as much, to save a few milliseconds. A design of less
  // than about 25 ms on one thread therefore runs on one; a larger one starts a thread for each
  // 100 microseconds of a layer's work.
  const double rows = (double)(n - k + 1);
  double log2 = 1.0;
  for (double r = rows; r > 2.0; r /= 2.0)
    log2 += 1.0;
  const double us = rows * log2 * 6e-3;
  if (us * (double)(k - 1) < 25e3) return 1;
  return std::max(1, (int)std::min((double)available, us / 100.0));
}

// The layered search of ch into k layers of `rows` rows (n - k + 1: a design's band; n: the
// curve's, uncut), the packed arg max of layers 1..k-2 in *bits and *offsets; the caller reads
// the cells back from m.
struct Layered {
  Monotone m;
  Block<double> hi0, lo0, hi1, lo1, S0, S1;
  Block<int> a0, a1;
  Block<std::uint64_t> bits;
  Block<std::size_t> offsets;

  Layered(const Channel& ch, int k, int rows, const Control& control, double offset, Stop& stop,
          Poll& poll) {
    const int n = ch.n;
    m.n = n;
    m.k = k;
    m.rows = rows;
    m.offset = offset;
    m.kn = &kernels();
    // The storage of O(n) and the prefix sums take some tenths of a second at n = 10^7: the work
    // is counted from the start, before and after the team's.
    const std::size_t sums = (std::size_t)n + 1;
    hi0 = Block<double>(sums, poll);
    lo0 = Block<double>(sums, poll);
    hi1 = Block<double>(sums, poll);
    lo1 = Block<double>(sums, poll);
    prefix_sums(hi0.get(), lo0.get(), ch.p, ch.stride, n, poll);
    prefix_sums(hi1.get(), lo1.get(), ch.p + 1, ch.stride, n, poll);
    m.pre = Prefix{{hi0.get(), hi1.get()}, {lo0.get(), lo1.get()}};
    S0 = Block<double>((std::size_t)n, poll);
    S1 = Block<double>((std::size_t)n, poll);
    a0 = Block<int>((std::size_t)n, poll);
    a1 = Block<int>((std::size_t)n, poll);
    m.S[0] = S0.get();
    m.S[1] = S1.get();
    m.arg[0] = a0.get();
    m.arg[1] = a1.get();
    offsets = Block<std::size_t>((std::size_t)k + 1);
    bits = Block<std::uint64_t>(layer_offsets(offsets.get(), n, k, rows), poll);
    m.bits = bits.get();
    m.offsets = offsets.get();
    const int threads = std::max(1, control.threads);
    m.frontier_capacity = kFrontier * threads;
    const std::size_t capacity = (std::size_t)m.frontier_capacity;
    Block<Node> nodes(2 * capacity);
    Block<int> first(2 * (capacity + 1));
    Block<unsigned char> splits(2 * capacity);
    for (int q = 0; q < 2; ++q)
      m.frontier[q] = Frontier{nodes.get() + q * capacity, first.get() + q * (capacity + 1),
                               splits.get() + q * capacity, 0, false};
    const std::size_t most = (std::size_t)piece_capacity(m.rows_at(0), m.frontier_capacity);
    Block<Best> p0(most), p1(most);
    m.pieces[0] = p0.get();
    m.pieces[1] = p1.get();
    Deals deals(threads);
    m.deals = &deals;
    Block<Node> scratch((std::size_t)threads * scratch_nodes(m.rows_at(0)));
    Shared shared{&m, scratch.get()};
    run_team(threads, stop, monotone_task, &shared);
    m.deals = nullptr;
  }
};

void monotone_search(int* cells, const Channel& ch, int k, const Control& control, double offset) {
  const int n = ch.n;
  cells[0] = 0;
  cells[k] = n;
  if (k == 1) return;
  Stop stop(control.interrupted, control.within);
  Poll poll(stop);
  const Layered l(ch, k, n - k + 1, control, offset, stop, poll);
  const Monotone& m = l.m;
  cells[k - 1] = m.arg[(k - 1) % 2][n - 1];
  for (int z = k - 2; z >= 1; --z)
    cells[z] = m.unpack(z, cells[z + 1] - 1, poll);
}

void monotone_curve(int* cells, const Channel& ch, int kmax, const Control& control,
                    double offset) {
  const int n = ch.n;
  for (int k = 1; k <= kmax; ++k) {
    cells[curve_offset(k)] = 0;
    cells[curve_offset(k) + k] = n;
  }
  if (kmax == 1) return;
  Stop stop(control.interrupted, control.within);
  Poll poll(stop);
  const Layered l(ch, kmax, n, control, offset, stop, poll);
  const Monotone& m = l.m;
  // Layer by layer from the top, every count that reaches it: the count of the set bits before
  // each 512 of the layer's words makes each arg max a short scan, not one from the layer's start.
  Block<std::uint32_t> counts(layer_words(n) / 8 + 2);
  for (int z = kmax - 1; z >= 1; --z) {
    if (z <= kmax - 2) {
      const std::uint64_t* layer = m.bits + m.offsets[z];
      const std::size_t words = m.offsets[z + 1] - m.offsets[z];
      std::uint32_t seen = 0;
      for (std::size_t w = 0; w < words; ++w) {
        if (w % 8 == 0) counts[w / 8] = seen;
        seen += (std::uint32_t)__builtin_popcountll(layer[w]);
      }
      poll.count((std::int64_t)words);
    }
    for (int k = z + 1; k <= kmax; ++k) {
      int* c = cells + curve_offset(k);
      const int t = k - 1 == z ? n - 1 : c[z + 1] - 1;
      if (z == kmax - 1) {
        c[z] = m.arg[z % 2][n - 1]; // the last layer's spine holds its last row
        continue;
      }
      // The block of row t's bit: the last whose count of bits before it is at most t - z.
      const std::size_t words = m.offsets[z + 1] - m.offsets[z];
      std::size_t lo = 0, hi = (words + 7) / 8;
      while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if ((int)counts[mid] <= t - z)
          lo = mid;
        else
          hi = mid;
      }
      c[z] = m.unpack(z, t, poll, lo * 8, (int)counts[lo]);
    }
  }
}

} // namespace

const DesignPath monotone_path = {"monotone",      monotone_bytes, monotone_threads,
                                  monotone_search, monotone_curve, monotone_curve_bytes};

} // namespace orvane
