// The monotone path: for outputs in likelihood-ratio order, each layer's row maxima by monotone
// divide and conquer on double-double prefix sums.
//
// In likelihood-ratio order the cell costs satisfy the quadrangle inequality, so in each layer z
// the first output of the last cell of the best split of 0..t, arg(t), never decreases in t. A
// layer is then solved as a tree: the middle row of a range of rows is scanned over the columns
// its neighbours' results allow, and its arg max bounds the two halves. The tree depends only on
// n and k; its top levels are scanned in pieces by the whole team and the subtrees below are
// shared out whole, so which thread does what never changes a result: every candidate is computed
// by the same operations, and the leftmost maximum of a range is exact whatever the pieces.
// Two layers of S are live; each layer's arg max is kept as the positions of its rows in a
// monotone staircase, 2 (n - k + 1) bits.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF // as the build asks of every compiler; GCC takes -ffp-contract=off
#endif
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "design.h"
#include "kernels.h"
#include "mm_log.h"
#include "storage.h"
#include "team.h"

namespace orvane {

namespace {

// Outputs per step of a scan: its sums, ratios and logarithms stay in the first-level cache.
const int kStep = 256;
// Columns per piece of a scan shared by the team.
const int kPiece = 512;
// Levels of a layer's tree scanned in pieces: at most this many (2^kMaxLevels subtrees).
const int kMaxLevels = 8;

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

struct Monotone {
  Channel ch;
  int n, k, rows; // rows = n - k + 1 in every layer
  double L;
  const Kernels* kn;
  Prefix pre;
  double* S[2];                 // S of layer z at S[z % 2][t], t in z..z + rows - 1
  int* arg[2];                  // the layer's arg max, likewise
  std::uint64_t* bits;          // layer z (1..k-1) at bits + (z - 1) * words
  std::size_t words;            // per layer
  int levels;                   // of the tree scanned in pieces
  Best* pieces[2];              // results of a level's pieces, by level parity
  int piece_capacity;
  std::atomic<int> next[2];     // the next task of the running phase and of the following one
  // The layer after which the team stops, 0 for none: compared with each member's own layer,
  // so a member reading it late cannot take a later stop for its own.
  std::atomic<int> stop_after{0};
  bool (*interrupted)();

  // The leftmost maximum of S(l - 1, z - 1) + g(l, t) over l in la..lb (la <= lb <= t).
  Best scan(int z, int t, int la, int lb) const {
    double s0[kStep], s1[kStep], r[2 * kStep], lg[2 * kStep], c[kStep];
    const double* prev = S[(z - 1) % 2];
    Best best{0.0, -1};
    for (int l0 = la; l0 <= lb; l0 += kStep) {
      const int len = std::min(kStep, lb - l0 + 1);
      kn->range_sums(s0, s1, pre, l0, len, t + 1);
      kn->ratios(r, s0, s1, len);
      mm_log_array(lg, r, 2 * (std::size_t)len);
      kn->costs(c, s0, s1, lg, len, L);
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
    }
    return best;
  }

  // The layer's tree below v, one row at a time.
  void solve(int z, Node v) const {
    double* cur = S[z % 2];
    int* a = arg[z % 2];
    while (v.ta <= v.tb) {
      const int m = middle(v);
      const Best b = scan(z, m, v.lo, std::min(v.hi, m));
      cur[m] = b.value;
      a[m] = b.arg;
      solve(z, Node{v.ta, m - 1, v.lo, b.arg});
      v = Node{m + 1, v.tb, b.arg, v.hi};
    }
  }

  // Layer 0: S(t, 0) = g(0, t), t in 0..rows - 1, from the prefix sums.
  void first_layer(int ta, int tb) const {
    double s0[kStep], s1[kStep], r[2 * kStep], lg[2 * kStep];
    for (int t0 = ta; t0 < tb; t0 += kStep) {
      const int len = std::min(kStep, tb - t0);
      for (int q = 0; q < len; ++q) {
        const int e = t0 + q + 1;
        s0[q] = std::max(0.0, pre.hi[0][e] + pre.lo[0][e]);
        s1[q] = std::max(0.0, pre.hi[1][e] + pre.lo[1][e]);
      }
      kn->ratios(r, s0, s1, len);
      mm_log_array(lg, r, 2 * (std::size_t)len);
      kn->costs(S[0] + t0, s0, s1, lg, len, L);
    }
  }

  // Row t of layer z is the set bit at (t - z) + (arg(t) - z): both parts increase with t.
  void pack(int z, int ta, int tb) const {
    const int* a = arg[z % 2];
    std::uint64_t* layer = bits + (std::size_t)(z - 1) * words;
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
  }

  // arg(t) of layer z from its bits: the (t - z + 1)-th set bit.
  int unpack(int z, int t) const {
    const std::uint64_t* layer = bits + (std::size_t)(z - 1) * words;
    int left = t - z; // set bits to pass
    for (std::size_t w = 0;; ++w) {
      std::uint64_t word = layer[w];
      const int count = __builtin_popcountll(word);
      if (left >= count) {
        left -= count;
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

// A layer is levels phases of pieces and one of subtrees; the arg max of the layer before is
// packed in the first phase of the next, and the last layer's in a phase of its own.
struct Schedule {
  Monotone& m;
  int member;
  Node* nodes; // this member's copy of the tree's top: node i at nodes[i], root 1
  int phase = 0;

  // Rows per packing task.
  static const int kPackRows = 4 * kPiece;

  // Runs one phase of layer z (z = k: only the packing of layer k - 1). Member 0 asks the host
  // at the end of a layer; the others learn of a stop at its barrier.
  void run(Team& team, int z, int level) {
    std::atomic<int>& next = m.next[phase % 2];
    const int packs = z >= 2 && level == 0 ? (m.rows + kPackRows - 1) / kPackRows : 0;
    int work = 0;
    Best* out = m.pieces[level % 2];
    const int first_node = 1 << level, last_node = 2 << level;
    if (z < m.k) {
      if (level < m.levels) {
        // Each node's middle row over its columns, in pieces.
        for (int v = first_node; v < last_node; ++v) {
          const Node& d = nodes[(std::size_t)v];
          const int width = d.ta <= d.tb ? std::min(d.hi, middle(d)) - d.lo + 1 : 0;
          work += (width + kPiece - 1) / kPiece;
        }
      } else {
        work = 1 << m.levels; // the subtrees
      }
    }
    for (int task = next.fetch_add(1); task < packs + work; task = next.fetch_add(1)) {
      if (task < packs) {
        const int ta = (z - 1) + task * kPackRows;
        m.pack(z - 1, ta, std::min(ta + kPackRows, (z - 1) + m.rows) - 1);
        continue;
      }
      int i = task - packs;
      if (level == m.levels) {
        m.solve(z, nodes[(std::size_t)(first_node + i)]);
        continue;
      }
      for (int v = first_node; v < last_node; ++v) {
        const Node& d = nodes[(std::size_t)v];
        const int end = d.ta <= d.tb ? std::min(d.hi, middle(d)) : d.lo - 1;
        const int count = (end - d.lo + 1 + kPiece - 1) / kPiece;
        if (i >= count) {
          i -= count;
          continue;
        }
        const int la = d.lo + i * kPiece;
        out[task - packs] = m.scan(z, middle(d), la, std::min(end, la + kPiece - 1));
        break;
      }
    }
    // The following phase's counter, idle since the phase before this one ended.
    if (member == 0) {
      m.next[(phase + 1) % 2].store(0, std::memory_order_relaxed);
      if (level == m.levels && z < m.k && m.interrupted && m.interrupted())
        m.stop_after.store(z, std::memory_order_relaxed);
    }
    ++phase;
    team.sync();
    if (z < m.k && level < m.levels) reduce(z, level);
  }

  // The pieces of a level into its nodes' results and their children's bounds.
  void reduce(int z, int level) {
    const Best* in = m.pieces[level % 2];
    int piece = 0;
    for (int v = 1 << level; v < (2 << level); ++v) {
      const Node d = nodes[(std::size_t)v];
      if (d.ta > d.tb) {
        nodes[(std::size_t)(2 * v)] = nodes[(std::size_t)(2 * v + 1)] = d;
        continue;
      }
      const int mid = middle(d), end = std::min(d.hi, mid);
      const int count = (end - d.lo + 1 + kPiece - 1) / kPiece;
      Best best = in[piece];
      for (int j = 1; j < count; ++j)
        if (in[piece + j].value > best.value) best = in[piece + j];
      piece += count;
      if (member == 0) {
        m.S[z % 2][mid] = best.value;
        m.arg[z % 2][mid] = best.arg;
      }
      nodes[(std::size_t)(2 * v)] = Node{d.ta, mid - 1, d.lo, best.arg};
      nodes[(std::size_t)(2 * v + 1)] = Node{mid + 1, d.tb, best.arg, d.hi};
    }
  }
};

struct Shared {
  Monotone* m;
  Node* nodes; // each member's copy of the tree's top, 4 << levels nodes apiece
};

void monotone_task(void* context, Team& team, int member) {
  Shared& shared = *static_cast<Shared*>(context);
  Monotone& m = *shared.m;
  Schedule s{m, member, shared.nodes + (std::size_t)member * (std::size_t)(4 << m.levels)};
  // Layer 0 in runs of rows.
  {
    const int runs = (m.rows + kPiece - 1) / kPiece;
    std::atomic<int>& next = m.next[0];
    for (int i = next.fetch_add(1); i < runs; i = next.fetch_add(1))
      m.first_layer(i * kPiece, std::min(m.rows, (i + 1) * kPiece));
    if (member == 0) m.next[1].store(0, std::memory_order_relaxed);
    s.phase = 1;
    team.sync();
  }
  for (int z = 1; z < m.k; ++z) {
    s.nodes[1] = Node{z, z + m.rows - 1, z, z + m.rows - 1};
    for (int level = 0; level <= m.levels; ++level)
      s.run(team, z, level);
    if (m.stop_after.load(std::memory_order_relaxed) == z) return;
  }
  if (m.k >= 2) s.run(team, m.k, 0); // the last layer's packing
}

std::size_t layer_words(int n, int k) {
  return ((std::size_t)2 * (std::size_t)(n - k + 1) + 63) / 64;
}

int tree_levels(int rows, int threads) {
  int levels = 0;
  while (levels < kMaxLevels && (1 << levels) < 4 * threads && (rows >> levels) > kPiece)
    ++levels;
  return threads > 1 ? levels : 0;
}

int piece_capacity(int rows, int levels) {
  return (1 << levels) + (rows + (1 << levels)) / kPiece + 2;
}

std::uint64_t monotone_bytes(int n, int k) {
  const std::uint64_t un = (std::uint64_t)n, uk = (std::uint64_t)k;
  std::uint64_t bytes = mul_bytes(4 * (un + 1), sizeof(double));                  // prefix sums
  bytes = add_bytes(bytes, mul_bytes(2 * un, sizeof(double) + sizeof(int)));      // S, arg
  bytes = add_bytes(bytes, mul_bytes(mul_bytes(uk, layer_words(n, k)), 8));       // packed arg
  bytes = add_bytes(bytes, (uk + 1) * sizeof(int));                               // cells
  // The pieces, and each member's copy of the tree's top (for up to 256 members).
  const std::uint64_t pieces = (std::uint64_t)piece_capacity(n, kMaxLevels) * 2 * sizeof(Best);
  return add_bytes(add_bytes(bytes, pieces), 256 * (4 << kMaxLevels) * sizeof(Node));
}

int monotone_threads(int n, int k, int available) {
  // A layer's work is some n log2 n candidates of about 6 ns; each of its few barriers costs a
  // few microseconds, so a thread pays off from about 40 microseconds of a layer's work.
  const double rows = (double)(n - k + 1);
  double log2 = 1.0;
  for (double r = rows; r > 2.0; r /= 2.0)
    log2 += 1.0;
  const double us = rows * log2 * 6e-3;
  return std::max(1, (int)std::min((double)available, us / 40.0));
}

void monotone_search(int* cells, const Channel& ch, int k, const Control& control, double L) {
  const int n = ch.n;
  cells[0] = 0;
  cells[k] = n;
  if (k == 1) return;
  Monotone m;
  m.ch = ch;
  m.n = n;
  m.k = k;
  m.rows = n - k + 1;
  m.L = L;
  m.kn = &kernels();
  m.interrupted = control.interrupted;
  const std::size_t sums = (std::size_t)n + 1;
  Block<double> hi0(sums), lo0(sums), hi1(sums), lo1(sums);
  prefix_sums(hi0.get(), lo0.get(), ch.p, ch.stride, n);
  prefix_sums(hi1.get(), lo1.get(), ch.p + 1, ch.stride, n);
  m.pre = Prefix{{hi0.get(), hi1.get()}, {lo0.get(), lo1.get()}};
  Block<double> S0((std::size_t)n), S1((std::size_t)n);
  Block<int> a0((std::size_t)n), a1((std::size_t)n);
  m.S[0] = S0.get();
  m.S[1] = S1.get();
  m.arg[0] = a0.get();
  m.arg[1] = a1.get();
  m.words = layer_words(n, k);
  Block<std::uint64_t> bits((std::size_t)(k - 1) * m.words);
  m.bits = bits.get();
  const int threads = std::max(1, control.threads);
  m.levels = tree_levels(m.rows, threads);
  m.piece_capacity = piece_capacity(m.rows, m.levels);
  Block<Best> p0((std::size_t)m.piece_capacity), p1((std::size_t)m.piece_capacity);
  m.pieces[0] = p0.get();
  m.pieces[1] = p1.get();
  m.next[0].store(0);
  m.next[1].store(0);
  Block<Node> nodes((std::size_t)threads * (std::size_t)(4 << m.levels));
  Shared shared{&m, nodes.get()};
  run_team(threads, monotone_task, &shared);
  if (m.stop_after.load(std::memory_order_relaxed) != 0) throw Interrupted();
  for (int z = k - 1; z >= 1; --z)
    cells[z] = m.unpack(z, cells[z + 1] - 1);
}

} // namespace

void prefix_sums(double* hi, double* lo, const double* p, std::size_t stride, int n) {
  // Each step adds the entry with its rounding error kept (TwoSum) and renormalises, so the pair
  // carries the sum to about 2^-104 of itself per step.
  double h = 0.0, l = 0.0;
  hi[0] = lo[0] = 0.0;
  for (int y = 0; y < n; ++y) {
    const double x = p[(std::size_t)y * stride];
    const double s = h + x;
    const double b = s - h;
    const double e = (h - (s - b)) + (x - b);
    const double t = l + e;
    h = s + t;
    l = t - (h - s);
    hi[y + 1] = h;
    lo[y + 1] = l;
  }
}

const DesignPath monotone_path = {"monotone", monotone_bytes, monotone_threads, monotone_search};

} // namespace orvane
