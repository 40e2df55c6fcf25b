// The gateway's shared table of cases and how an outcome is held against it.
#include "gateway_cases.h"

#include <cmath>
#include <cstring>

#include "design.h"
#include "mm_log.h"
#include "nonfinite.h"
#include "oracles.h"

namespace cases {

namespace {

using V = std::vector<double>;
using Cells = std::vector<int>; // cell boundaries: cell z holds outputs b[z]..b[z+1]-1

Arg real(int rows, int cols, V values = {}) {
  values.resize((std::size_t)rows * cols, 0.0);
  return Arg{host::Class::Double, Kind::Real, rows, cols, values};
}

// P with the two given rows, and rows - 2 further rows of filler.
Arg channel(const V& row0, const V& row1, int rows = 2) {
  V cm;
  for (std::size_t y = 0; y < row0.size(); ++y) {
    cm.push_back(row0[y]);
    cm.push_back(row1[y]);
    for (int r = 2; r < rows; ++r)
      cm.push_back(0.25 * r);
  }
  return real(rows, (int)row0.size(), cm);
}

Arg scalar(double k) {
  return real(1, 1, {k});
}

Slot slot(std::size_t rows, std::size_t cols, V values) {
  return Slot{true, rows, cols, values};
}

// The K x N quantizer of the given cells.
Slot quantizer(const Cells& b) {
  const int k = (int)b.size() - 1, n = b.back();
  V q((std::size_t)k * n, 0.0);
  for (int z = 0; z < k; ++z)
    for (int y = b[z]; y < b[z + 1]; ++y)
      q[(std::size_t)y * k + z] = 1.0;
  return slot((std::size_t)k, (std::size_t)n, q);
}

Slot identity(int n) {
  Cells b;
  for (int y = 0; y <= n; ++y)
    b.push_back(y);
  Slot s = quantizer(b);
  s.rows = s.cols = (std::size_t)n; // 0 x 0 when there are no outputs
  return s;
}

// The information of the given cells as the search adds it up.
double grouping_mi(const V& row0, const V& row1, const Cells& b) {
  const V p = channel(row0, row1).values;
  return oracle::searched_information(orvane::Channel{p.data(), 2, (int)row0.size()}, b);
}

Outcome answer(int nlhs, Slot qstar, double mi) {
  Outcome o;
  o.ok = true;
  o.slots.push_back(qstar);
  if (nlhs == 2) o.slots.push_back(slot(1, 1, {mi}));
  return o;
}

Outcome failure(const std::string& id, const std::string& text) {
  Outcome o;
  o.id = id;
  o.text = text;
  return o;
}

// e^x for x <= 0 from the four operations alone, so that every platform builds the same channel.
double exp_nonpositive(double x) {
  int halvings = 0;
  while (x < -0.125) {
    x *= 0.5;
    ++halvings;
  }
  double term = 1.0, sum = 1.0;
  for (int i = 1; i <= 16; ++i) {
    term *= x / i;
    sum += term;
  }
  while (halvings-- > 0)
    sum *= sum;
  return sum;
}

// A binary-input AWGN channel (inputs +1 and -1, noise sigma) seen through n bins of equal width
// on [-3, 3], row 0 for input +1: the weight of each bin is the density at its centre,
// normalised. Row 1 is row 0 reversed, so the channel is exactly its own mirror image.
void bi_awgn(int n, double sigma, V* row0, V* row1) {
  row0->assign((std::size_t)n, 0.0);
  double total = 0.0;
  for (int y = 0; y < n; ++y) {
    const double c = -3.0 + (2 * y + 1) * (3.0 / n), d = (c - 1.0) / sigma;
    (*row0)[y] = exp_nonpositive(-0.5 * d * d);
    total += (*row0)[y];
  }
  for (double& p : *row0)
    p /= total;
  row1->assign(row0->rbegin(), row0->rend());
}

Cells mirrored(const Cells& b) {
  Cells m;
  for (auto it = b.rbegin(); it != b.rend(); ++it)
    m.push_back(b.back() - *it);
  return m;
}

void add_design(std::vector<Case>* table, const char* name, const V& row0, const V& row1, double k,
                const Cells& b, double mi) {
  if (std::isnan(mi)) mi = grouping_mi(row0, row1, b);
  table->push_back(
      Case{name, 2, {channel(row0, row1), scalar(k)}, answer(2, quantizer(b), mi), {}});
}

void add_worked_examples(std::vector<Case>* t) {
  const V r0 = {0.4, 0.3, 0.2, 0.1}, r1 = {0.1, 0.2, 0.3, 0.4};
  const double g01 = orvane::cell_cost(0.4 + 0.3, 0.1 + 0.2);
  const V equal = {.2, .2, .2, .2, .2};
  add_design(t, "K=2", r0, r1, 2, {0, 2, 4}, 2 * g01);
  add_design(t, "K=3 middle cell costs 1e-15", r0, r1, 3, {0, 1, 3, 4},
             (orvane::cell_cost(0.4, 0.1) + 1e-15) + orvane::cell_cost(0.1, 0.4));
  add_design(t, "K=1 whole range", r0, r1, 1, {0, 4}, kNaN);
  add_design(t, "K=2.9 truncates", r0, r1, 2.9, {0, 2, 4}, 2 * g01);
  add_design(t, "equal rows tie to the earliest cells", equal, equal, 3, {0, 1, 2, 5},
             (1e-15 + 1e-15) + 1e-15);
  add_design(t, "equal rows K=1", {.5, .5}, {.5, .5}, 1, {0, 2}, 1e-15);
  add_design(t, "K=N-1 joins one pair", {.5, .3, .1, .1}, {.1, .1, .3, .5}, 3, {0, 1, 2, 4}, kNaN);
  add_design(t, "zero entries are limits, not NaN", {.5, .5, 0, 0}, {0, 0, .5, .5}, 2, {0, 2, 4},
             kNaN);
  add_design(t, "outputs out of likelihood-ratio order",
             {.10, .05, .20, .02, .08, .15, .04, .12, .06, .09, .03, .06},
             {.02, .11, .04, .16, .09, .03, .12, .05, .14, .07, .10, .07}, 4, {0, 3, 4, 6, 12},
             kNaN);
  // Sixteenths add up exactly, so the two mirrored splits cost the same bits on any platform and
  // the tie rule alone decides: the last cell starts as early as possible.
  add_design(t, "exact mirror tie goes to the earlier split",
             {6. / 16, 4. / 16, 3. / 16, 2. / 16, 1. / 16},
             {1. / 16, 2. / 16, 3. / 16, 4. / 16, 6. / 16}, 2, {0, 2, 5}, kNaN);

  // Rows past the second and elements of K past the first are not read.
  const Outcome k2 = answer(2, quantizer({0, 2, 4}), 2 * g01);
  t->push_back(Case{"extra elements of K", 2, {channel(r0, r1), real(1, 3, {2, 7, 9})}, k2, {}});
  // A third row is not read either, but warned of: the channel is 2 x N.
  Outcome warned = k2;
  warned.warnings = {"orvane:extraRows"};
  t->push_back(
      Case{"a third row of P", 2, {channel(r0, r1, 3), real(1, 3, {2, 7, 9})}, warned, {}});
  const V c0 = {0.4, 0.6}, c1 = {0.6, 0.4};
  Outcome transposed = answer(1, quantizer({0, 2}), 0);
  transposed.warnings = {"orvane:extraRows"};
  t->push_back(Case{"a 3 x 2 P warns too", 1, {channel(c0, c1, 3), scalar(1)}, transposed, {}});

  // One requested result, or none, fills exactly the one slot a host gives.
  for (int nlhs : {0, 1})
    t->push_back(Case{"nargout " + std::to_string(nlhs) + " writes one slot",
                      nlhs,
                      {channel(r0, r1), scalar(2)},
                      answer(nlhs, quantizer({0, 2, 4}), 0),
                      {}});
}

// K >= N: the identity, with the information of single-output cells added in output order.
void add_early_answers(std::vector<Case>* t) {
  struct Row {
    const char* what;
    int rows, n;
    double k;
    int nlhs;
  } rows[] = {
      {"K=N", 2, 4, 4, 2},
      {"K huge", 2, 4, 1e20, 2},
      {"K=Inf", 2, 4, kInf, 2},
      {"N=1", 2, 1, 1, 2},
      {"N=0", 2, 0, 0, 2},
      {"N=0 P 0x0", 0, 0, 5, 1},
      {"one row, Qstar only", 1, 3, 3, 1},
      {"nargout 0 early answer", 2, 3, 7, 0},
  };
  for (const Row& row : rows) {
    double mi = 0.0;
    for (int y = 0; y < row.n; ++y)
      mi += orvane::cell_cost(0.125, 0.125);
    t->push_back(
        Case{row.what,
             row.nlhs,
             {real(row.rows, row.n, V((std::size_t)row.rows * row.n, 0.125)), scalar(row.k)},
             answer(row.nlhs, identity(row.n), mi),
             {}});
  }
  const V r0 = {0.4, 0.3, 0.2, 0.1}, r1 = {0.1, 0.2, 0.3, 0.4};
  double mi = 0.0;
  for (int y = 0; y < 4; ++y)
    mi += orvane::cell_cost(r0[y], r1[y]);
  t->push_back(Case{"identity information is the sum of single-output cells",
                    2,
                    {channel(r0, r1), scalar(4)},
                    answer(2, identity(4), mi),
                    {}});
}

void add_errors(std::vector<Case>* t) {
  const Arg p = channel({0.4, 0.3, 0.2, 0.1}, {0.1, 0.2, 0.3, 0.4}), k2 = scalar(2);
  const Arg one_row = real(1, 4, {1, 2, 3, 4});
  const Arg cplx{host::Class::Double, Kind::Complex, 2, 4, V(8, 0.0)};
  const Arg sparse{host::Class::Double, Kind::Sparse, 2, 4, V(8, 0.0)};
  const Arg ints{host::Class::Int32, Kind::Real, 2, 4, {}};
  const Arg kint{host::Class::Int32, Kind::Real, 1, 1, {}};
  const std::string count = "Incorrect number of input args.";
  const std::string finite = "P must hold finite, nonnegative probabilities.";
  const std::string full = "P must be a real, full, double matrix.";
  const std::string rows2 = "P must have 2 rows, one for each input.";
  struct Row {
    const char* what;
    int nlhs;
    std::vector<Arg> args;
    const char* id;
    std::string text;
  } rows[] = {
      {"no argument", 1, {}, "orvane:nargin", count},
      {"one argument", 1, {p}, "orvane:nargin", count},
      {"three arguments", 2, {p, k2, k2}, "orvane:nargin", count},
      {"three results", 3, {p, k2}, "orvane:tooManyOutputs", "orvane returns at most 2 results."},
      {"complex P", 1, {cplx, k2}, "orvane:badP", full},
      {"sparse P", 1, {sparse, k2}, "orvane:badP", full},
      {"int32 P", 1, {ints, k2}, "orvane:badP", full},
      {"int32 K", 1, {p, kint}, "orvane:badK", "K must be a real, full, double scalar."},
      {"empty K", 1, {p, real(0, 0)}, "orvane:badK", "K must not be empty."},
      {"0x1 K", 1, {p, real(0, 1)}, "orvane:badK", "K must not be empty."},
      {"NaN K", 1, {p, scalar(kNaN)}, "orvane:badK", "K must not be NaN."},
      {"K=0", 1, {p, scalar(0)}, "orvane:badK", "K must be at least 1."},
      {"K=-0.5", 1, {p, scalar(-0.5)}, "orvane:badK", "K must be at least 1."},
      {"K=-Inf", 1, {p, scalar(-kInf)}, "orvane:badK", "K must be at least 1."},
      {"one row", 1, {one_row, k2}, "orvane:badP", rows2},
      {"one row, mi of the identity", 2, {one_row, scalar(9)}, "orvane:badP", rows2},
      {"NaN in P", 1, {channel({.5, kNaN}, {.5, .5}), k2}, "orvane:badP", finite},
      {"Inf in P", 1, {channel({.5, kInf}, {.5, .5}), k2}, "orvane:badP", finite},
      {"negative P", 1, {channel({.5, -.1}, {.5, .5}), k2}, "orvane:badP", finite},
      {"sums overflow",
       1,
       {channel({1e308, 1e308}, {1e308, 1e308}), scalar(1)},
       "orvane:badP",
       "The entries of P are too large: their sums overflow."},
  };
  for (const Row& row : rows)
    t->push_back(Case{row.what, row.nlhs, row.args, failure(row.id, row.text), {}});
}

// Mirror-symmetric channels: the best grouping and its mirror image carry the same information,
// so the last unit of a cost decides Qstar. An even K over an odd N always ties, since no
// grouping of an odd count into an even number of runs is its own mirror image.
void add_mirror_channels(std::vector<Case>* t) {
  struct Row {
    int n, k;
    double sigma;
    Cells best; // one of the two optimal groupings
  } rows[] = {
      {5, 2, 0.8, {0, 2, 5}},
      {9, 2, 0.5, {0, 4, 9}},
      {9, 4, 0.8, {0, 3, 4, 5, 9}},
      {15, 4, 1.0, {0, 6, 8, 10, 15}},
      {16, 3, 0.8, {0, 7, 9, 16}},
      {33, 2, 0.8, {0, 16, 33}},
      {33, 6, 0.8, {0, 12, 15, 17, 19, 22, 33}},
      {63, 8, 0.6, {0, 23, 27, 30, 32, 34, 37, 41, 63}},
      {101, 4, 0.9, {0, 38, 50, 63, 101}},
      {255, 12, 0.7, {0, 77, 93, 104, 113, 121, 128, 135, 143, 152, 163, 179, 255}},
      {255, 64, 0.8, {0,   30,  42,  50,  57,  62,  67,  71,  75,  78,  81,  84,  87,
                      89,  91,  93,  95,  97,  99,  101, 103, 105, 107, 109, 111, 113,
                      115, 117, 119, 121, 123, 125, 127, 129, 131, 133, 135, 137, 139,
                      141, 143, 145, 147, 149, 151, 153, 155, 157, 159, 161, 163, 165,
                      168, 171, 174, 177, 180, 184, 188, 193, 198, 205, 213, 225, 255}},
      {511, 32, 0.8, {0,   89,  119, 139, 154, 167, 178, 188, 197, 205, 213,
                      220, 227, 234, 241, 248, 255, 262, 269, 276, 283, 290,
                      297, 305, 313, 322, 332, 343, 356, 372, 392, 422, 511}},
      {1023,
       16,
       0.8,
       {0, 242, 312, 359, 397, 429, 458, 485, 511, 537, 564, 593, 625, 663, 710, 780, 1023}},
      // Large enough that the monotone path shares each layer out among threads.
      {8001, 24, 0.8, {0,    1599, 2096, 2431, 2692, 2910, 3101, 3273, 3432, 3581, 3724, 3863, 4000,
                       4137, 4276, 4419, 4569, 4728, 4900, 5091, 5309, 5570, 5905, 6402, 8001}},
      {20000,
       16,
       0.8,
       {0, 4741, 6101, 7027, 7762, 8391, 8957, 9487, 10000, 10513, 11043, 11609, 12238, 12973,
        13899, 15259, 20000}},
  };
  for (const Row& row : rows) {
    V r0, r1;
    bi_awgn(row.n, row.sigma, &r0, &r1);
    const Cells other = mirrored(row.best);
    char name[80];
    std::snprintf(name, sizeof name, "mirror-symmetric BI-AWGN N=%d K=%d sigma=%g", row.n, row.k,
                  row.sigma);
    Case c{name,
           2,
           {channel(r0, r1), scalar(row.k)},
           answer(2, quantizer(row.best), grouping_mi(r0, r1, row.best)),
           {}};
    if (other != row.best) c.mirror = answer(2, quantizer(other), grouping_mi(r0, r1, other)).slots;
    t->push_back(c);
  }
}

// A mirror-symmetric channel of 2 half outputs whose log-ratios lie in [-6, -4] and [4, 6]: a
// best grouping of an even count puts half its cells on either side of the gap, so every odd
// count lies on the chord of its neighbours, and only a splice of the two gives it on the
// penalty path.
void gapped_mirror(int half, V* row0, V* row1) {
  row0->assign(2 * (std::size_t)half, 0.0);
  row1->assign(2 * (std::size_t)half, 0.0);
  double total = 0.0;
  for (int y = 0; y < half; ++y) {
    const double llr = -4.0 - 2.0 * (half - 1 - y) / half, d = (y - 0.4 * half) / (0.3 * half);
    const double w = exp_nonpositive(-0.5 * d * d);
    (*row0)[y] = w;
    (*row1)[y] = w * exp_nonpositive(llr);
    total += (*row0)[y] + (*row1)[y];
  }
  for (int y = 0; y < half; ++y) {
    (*row0)[y] /= total;
    (*row1)[y] /= total;
  }
  for (int y = 0; y < half; ++y) {
    (*row0)[2 * half - 1 - y] = (*row1)[y];
    (*row1)[2 * half - 1 - y] = (*row0)[y];
  }
}

// runs runs of `length` outputs of one likelihood ratio each, exactly (dyadic weights): weights
// (1 + y mod 7) / 1024, ratio (j + 1) / 16 in run j.
void equal_ratio_runs(int runs, int length, V* row0, V* row1) {
  row0->clear();
  row1->clear();
  for (int j = 0; j < runs; ++j)
    for (int i = 0; i < length; ++i) {
      const double w = (1 + (j * length + i) % 7) / 1024.0;
      row0->push_back(w);
      row1->push_back(w * (j + 1) / 16.0);
    }
}

// Channels in likelihood-ratio order that take the penalty path: counts it reaches only by
// splicing two groupings, and runs of equal ratio it merges (from K = runs on, answered from
// the runs alone: every run start, then the first outputs).
void add_penalty_channels(std::vector<Case>* t) {
  struct Row {
    const char* what;
    bool gapped;
    int size, k;
    Cells best;
  } rows[] = {
      {"gapped mirror, spliced", true, 200, 9, {0, 61, 106, 149, 200, 242, 277, 311, 349, 400}},
      {"gapped mirror, spliced",
       true,
       200,
       15,
       {0, 38, 67, 93, 118, 143, 169, 200, 227, 251, 273, 294, 316, 339, 366, 400}},
      {"runs of equal ratio merged",
       false,
       40,
       12,
       {0, 15, 45, 75, 105, 150, 195, 240, 300, 360, 435, 510, 600}},
      {"K beyond the runs of equal ratio",
       false,
       40,
       50,
       {0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  15,  30,  45,  60,  75,  90,
        105, 120, 135, 150, 165, 180, 195, 210, 225, 240, 255, 270, 285, 300, 315, 330, 345,
        360, 375, 390, 405, 420, 435, 450, 465, 480, 495, 510, 525, 540, 555, 570, 585, 600}},
  };
  for (const Row& row : rows) {
    V r0, r1;
    if (row.gapped)
      gapped_mirror(row.size, &r0, &r1);
    else
      equal_ratio_runs(row.size, 15, &r0, &r1);
    char name[100];
    std::snprintf(name, sizeof name, "penalty path: %s N=%d K=%d", row.what, (int)r0.size(), row.k);
    Case c{name,
           2,
           {channel(r0, r1), scalar(row.k)},
           answer(2, quantizer(row.best), grouping_mi(r0, r1, row.best)),
           {}};
    if (row.gapped)
      c.mirror =
          answer(2, quantizer(mirrored(row.best)), grouping_mi(r0, r1, mirrored(row.best))).slots;
    t->push_back(c);
  }
}

bool same_bits(const V& a, const V& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * 8) == 0);
}

bool same_slots(const std::vector<Slot>& a, const std::vector<Slot>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].set != b[i].set || a[i].rows != b[i].rows || a[i].cols != b[i].cols ||
        !same_bits(a[i].values, b[i].values))
      return false;
  return true;
}

std::string describe(const std::vector<Slot>& slots) {
  std::string s;
  for (const Slot& x : slots) {
    if (!s.empty()) s += "; ";
    if (!x.set) {
      s += "(empty)";
      continue;
    }
    s += std::to_string(x.rows) + "x" + std::to_string(x.cols) + " [";
    char num[40];
    for (std::size_t i = 0; i < x.values.size() && i < 12; ++i) {
      std::snprintf(num, sizeof num, "%s%.17g", i ? " " : "", x.values[i]);
      s += num;
    }
    s += x.values.size() > 12 ? " ...]" : "]";
  }
  return s;
}

} // namespace

const std::vector<Case>& gateway_cases() {
  static const std::vector<Case> table = [] {
    std::vector<Case> t;
    add_worked_examples(&t);
    add_early_answers(&t);
    add_errors(&t);
    add_mirror_channels(&t);
    add_penalty_channels(&t);
    return t;
  }();
  return table;
}

std::string check(const Case& c, const Outcome& got) {
  const Outcome& want = c.want;
  if (!want.ok) {
    if (got.ok) return "succeeded; expected the error " + want.id + " \"" + want.text + "\"";
    if (got.id != want.id || got.text != want.text)
      return "raised " + got.id + " \"" + got.text + "\"; expected " + want.id + " \"" + want.text +
             "\"";
    return "";
  }
  if (!got.ok) return "raised " + got.id + " \"" + got.text + "\"";
  if (got.warnings != want.warnings) {
    std::string w;
    for (const std::string& id : got.warnings)
      w += " " + id;
    return "warned" + (w.empty() ? std::string(" nothing") : w) + "; expected " +
           (want.warnings.empty() ? "no warning" : want.warnings[0]);
  }
  if (same_slots(got.slots, want.slots)) return "";
  if (!c.mirror.empty() && same_slots(got.slots, c.mirror)) return "";
  return "gave " + describe(got.slots) + "; expected " + describe(want.slots) +
         (c.mirror.empty() ? "" : " or its mirror image " + describe(c.mirror));
}

Outcome run(host::Gateway gateway, const Case& c) {
  std::vector<host::Array> arrays;
  std::vector<const mxArray*> args;
  for (const Arg& a : c.args) {
    if (a.cls != host::Class::Double)
      arrays.push_back(host::make_class(a.cls, a.rows, a.cols));
    else if (a.kind == Kind::Complex)
      arrays.push_back(host::make_complex(a.rows, a.cols, a.values));
    else if (a.kind == Kind::Sparse)
      arrays.push_back(host::make_sparse(a.rows, a.cols, a.values));
    else
      arrays.push_back(host::make_double(a.rows, a.cols, a.values));
    args.push_back(arrays.back().get());
  }
  host::Result r = host::call(gateway, c.nlhs, args);
  Outcome o;
  o.ok = r.ok;
  o.id = r.id;
  o.text = r.text;
  for (const host::Warning& w : r.warnings)
    o.warnings.push_back(w.id);
  if (r.ok)
    for (const host::Array& a : r.out) {
      Slot s;
      if (a) s = slot(mxGetM(a.get()), mxGetN(a.get()), host::values(a.get()));
      o.slots.push_back(s);
    }
  return o;
}

} // namespace cases
