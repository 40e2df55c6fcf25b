// The call layer: the table of faults, the checks in the gateway's order, the conversion of the
// rows read, the plan with the thread policy, the size verdict, and the design's failures as
// faults.
#include "call.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "machine.h"
#include "team.h"

namespace orvane {

namespace {

// One row a fault, in the order of Fault.
const FaultText kFaults[] = {
    {"orvane:nargin", FaultKind::Type, "Incorrect number of input args.", nullptr},
    {"orvane:tooManyOutputs", FaultKind::Type, "%s returns at most %d results.", nullptr},
    {"orvane:badP", FaultKind::Type, "P must be a real, full, double matrix.",
     "P must be a real array of numbers (float, integer or bool)."},
    {"orvane:badP", FaultKind::Type, nullptr,
     "P must not be a masked array, whose mask orvane cannot honour: pass P.filled(0) to count "
     "masked outputs as never occurring, or P.data to use the values beneath."},
    {"orvane:badP", FaultKind::Value, "P must be a 2-D matrix.",
     "P must be a 2-D array; it has %zu dimensions."},
    {"orvane:badP", FaultKind::Value, "P has more than 2147483647 columns.",
     "P has more than 2147483647 columns."},
    {"orvane:badP", FaultKind::Value, "P must have 2 rows, one for each input.",
     "P must have exactly 2 rows, one for each input; it has %zu.%s"},
    {"orvane:badP", FaultKind::Value, "P must hold finite, nonnegative probabilities.",
     "P must hold finite, nonnegative probabilities."},
    {"orvane:badP", FaultKind::Value, "The entries of P are too large: their sums overflow.",
     "The entries of P are too large: their sums overflow."},
    {"orvane:badK", FaultKind::Type, "K must be a real, full, double scalar.",
     "K must be a whole number: an int, or a float with a whole value."},
    {"orvane:badK", FaultKind::Value, "K must not be empty.", nullptr},
    {"orvane:badK", FaultKind::Value, "K must not be NaN.", "K must not be NaN."},
    {"orvane:badK", FaultKind::Value, nullptr, "K must be a whole number, not %s."},
    {"orvane:badK", FaultKind::Value, "K must be at least 1.", "K must be at least 1."},
    {"orvane:badBatch", FaultKind::Type, "Ps must be a cell array of channels.",
     "channels must be a sequence of channels (a list of 2 x N arrays)."},
    {"orvane:badK", FaultKind::Value, "K must be one count, or one for each of the %zu channels.",
     "K must be one whole number, or a sequence of one for each of the %zu channels."},
    {"orvane:badThreads", FaultKind::Type, nullptr, "threads must be an integer or None."},
    {"orvane:badThreads", FaultKind::Value, nullptr, "threads must be at least 1."},
    {"orvane:nargin", FaultKind::Type, "%s takes %s.", nullptr},
    {"orvane:badP", FaultKind::Type,
     "P must be a real matrix of numbers (double, single, integer or logical, full or sparse) "
     "with at least 2 rows.",
     "P must be a real array of numbers (float, integer or bool) with at least 2 rows."},
    {"orvane:badP", FaultKind::Value,
     "P must have at least 2 rows, one for each input; it has %zu.",
     "P must have at least 2 rows, one for each input; it has %zu."},
    {"orvane:badP", FaultKind::Value, "P has more than 2147483647 rows.",
     "P has more than 2147483647 rows."},
    {"orvane:badP", FaultKind::Value, "The first two rows of P must be finite and nonnegative.",
     "The first two rows of P must be finite and nonnegative."},
    {"orvane:tooLarge", FaultKind::Size,
     "This sort needs %.0f bytes for N = %d, more than the %.0f bytes that %s leaves.",
     "This sort needs %.0f bytes for N = %d, more than the %.0f bytes that %s leaves."},
    {"orvane:badCells", FaultKind::Type,
     "The grouping must be a real, full, double or logical matrix: a K x N quantizer, or a row "
     "of cell boundaries.",
     "cells must be an array of whole numbers: the cell boundaries, as cells() returns them."},
    {"orvane:badCells", FaultKind::Value,
     "The grouping must be a K x N matrix of 0s and 1s with one 1 in each column (N = %d), or a "
     "row of K + 1 cell boundaries from 1 to N + 1 that never decrease, as orvane_cells returns.",
     "cells must be a 1-D array of K + 1 cell boundaries from 0 to N = %d that never decrease, as "
     "cells() returns them."},
    {"orvane:badPrior", FaultKind::Type,
     "The prior must be a real, full, double vector of two elements, [p0 p1].",
     "prior must be a pair of numbers (p0, p1), or None."},
    {"orvane:badPrior", FaultKind::Value,
     "The prior must hold two finite, nonnegative numbers, not both 0.",
     "prior must hold two finite, nonnegative numbers, not both 0."},
    {"orvane:extraRows", FaultKind::Warning,
     "P has %zu rows, of which only the first two are read: the channel is 2 x N, P(1,:) for "
     "the input 0 and P(2,:) for 1.%s",
     nullptr},
    {"orvane:tooLarge", FaultKind::Size,
     "This call needs %.0f bytes for N = %d and K = %d, more than the %.0f bytes that %s leaves.",
     "This call needs %.0f bytes for N = %d and K = %d, more than the %.0f bytes that %s leaves."},
    {"orvane:outOfMemory", FaultKind::Memory, "Out of memory.", "Out of memory."},
    {"orvane:interrupted", FaultKind::Interrupted, "The design was interrupted.",
     "The design was interrupted."},
    {"orvane:internal", FaultKind::Internal, "%s", "%s"},
};
static_assert(sizeof kFaults / sizeof kFaults[0] == (std::size_t)Fault::Internal + 1,
              "a row for every fault");

// Bytes of storage below which a call is not checked against the process's limits: reading them
// takes some hundreds of microseconds, more than a design that small, and a call that small which
// still cannot be had ends in orvane:outOfMemory.
const double kSmallCall = 64.0 * 1024 * 1024;

// ---- The rows read, through the type table ----

template <class T> double at(const Matrix& m, std::size_t r, std::size_t c) {
  T v;
  std::memcpy(&v,
              static_cast<const char*>(m.data) + (std::ptrdiff_t)r * m.row_step +
                  (std::ptrdiff_t)c * m.col_step,
              sizeof v);
  return (double)v;
}

using Reader = double (*)(const Matrix& m, std::size_t r, std::size_t c);

// The reader of each element type, in the order of Element.
const Reader kReaders[] = {at<double>,        at<float>,         at<std::int8_t>,
                           at<std::int16_t>,  at<std::int32_t>,  at<std::int64_t>,
                           at<std::uint8_t>,  at<std::uint16_t>, at<std::uint32_t>,
                           at<std::uint64_t>, at<bool>};
static_assert(sizeof kReaders / sizeof kReaders[0] == (std::size_t)Element::Bool + 1,
              "a reader for every element type");

// P's rows already laid out as a channel: doubles, row 1 beside row 0, columns a whole number of
// doubles apart.
bool in_place(const Matrix& m) {
  return m.type == Element::Float64 && m.row_step == (std::ptrdiff_t)sizeof(double) &&
         m.col_step >= (std::ptrdiff_t)(2 * sizeof(double)) && m.col_step % sizeof(double) == 0 &&
         reinterpret_cast<std::uintptr_t>(m.data) % alignof(double) == 0;
}

} // namespace

// ---- Faults -----------------------------------------------------------------------------------

const FaultText& fault_text(Fault f) {
  return kFaults[(int)f];
}

CallError::CallError(Fault fault, const char* text) : fault_(fault) {
  std::snprintf(text_, sizeof text_, "%s", text);
}

const char* CallError::id() const {
  const char* id = fault_text(fault_).id;
  return id ? id : "";
}

namespace {

CallError formatted(Fault f, Words words, va_list args) {
  const FaultText& row = fault_text(f);
  const char* format = words == Words::Python && row.python ? row.python : row.matlab;
  char text[400];
  std::vsnprintf(text, sizeof text, format ? format : "%s", args);
  return CallError(f, text);
}

} // namespace

void fail(Fault f, Words words, ...) {
  va_list args;
  va_start(args, words);
  const CallError e = formatted(f, words, args);
  va_end(args);
  throw e;
}

CallError message(Fault f, Words words, ...) {
  va_list args;
  va_start(args, words);
  const CallError e = formatted(f, words, args);
  va_end(args);
  return e;
}

// ---- What every call shares -------------------------------------------------------------------

Reader reader(Element type) {
  return kReaders[(int)type];
}

Prior checked_prior(const double* prior, Words words) {
  if (!prior) return Prior{0.5, 0.5};
  const double q0 = prior[0], q1 = prior[1];
  if (!(q0 >= 0.0 && q1 >= 0.0) || std::isinf(q0) || std::isinf(q1) || q0 + q1 == 0.0)
    fail(Fault::PriorValue, words);
  // A prior that sums to 1 is kept bit for bit; one whose sum overflows is halved first.
  const double total = q0 + q1;
  if (std::isfinite(total)) return Prior{q0 / total, q1 / total};
  return Prior{(0.5 * q0) / (0.5 * q0 + 0.5 * q1), (0.5 * q1) / (0.5 * q0 + 0.5 * q1)};
}

void design_weights(double* w, const Channel& ch, const Prior& prior) {
  const int e = design_scale(ch);
  const double c0 = 2.0 * prior.p0, c1 = 2.0 * prior.p1;
  for (int y = 0; y < ch.n; ++y) {
    w[2 * (std::size_t)y] = c0 * std::ldexp(ch.p[(std::size_t)y * ch.stride], e);
    w[2 * (std::size_t)y + 1] = c1 * std::ldexp(ch.p[(std::size_t)y * ch.stride + 1], e);
  }
}

bool storage_fits(double need, double* limit, const char** what) {
  if (need < kSmallCall) return true;
  const MemoryLimit memory = available_memory();
  if (memory.bytes == UINT64_MAX || need <= (double)memory.bytes) return true;
  *limit = (double)memory.bytes;
  *what = memory.what;
  return false;
}

// Before any of it is taken: on a system that overcommits, the allocation would succeed and the
// host be killed once the tables are touched.
void check_fits(double need, int n, int k, Words words) {
  double limit = 0.0;
  const char* what = "";
  if (!storage_fits(need, &limit, &what)) fail(Fault::TooLarge, words, need, n, k, limit, what);
}

bool extra_rows(CallError* warning, const Matrix& P, Words words) {
  if (P.dims != 2 || P.rows <= 2) return false;
  *warning =
      message(Fault::ExtraRows, words, P.rows,
              P.cols == 2 ? " P has 2 columns: if they are the inputs, pass P.' instead." : "");
  return true;
}

void fail_in(const CallError& e, std::size_t i, Words words) {
  char text[400];
  if (words == Words::Python)
    std::snprintf(text, sizeof text, "channels[%zu]: %s", i, e.what());
  else
    std::snprintf(text, sizeof text, "Ps{%zu}: %s", i + 1, e.what());
  throw CallError(e.fault(), text);
}

// ---- The plan ---------------------------------------------------------------------------------

const DesignPath& path_for(int n, int k, bool in_order) {
  if (!in_order) return table_path;
  // On one thread (penalty_bench, its crossover table): the monotone path computes some
  // rows (1 + (k - 2) log2 rows) candidates for its layers and (n / k) log2 rows for the last
  // layer's spine, about 9.5 ns each; the penalty path takes some 250 ns per output where the
  // cells are widest, 26 such candidates, and eight times that for k beyond n / 2, where I*(k)
  // flattens out and its search takes more probes. The layered path keeps k = 2, k = 3 up to
  // n = 10^4 or so, k = 4 up to about 1000, and k so near n that its layers have few rows.
  // Exact arithmetic only, so the choice is the same on every platform.
  const double rows = (double)n - k + 1;
  double log2 = 1.0;
  for (double r = rows; r >= 2.0; r /= 2.0)
    log2 += 1.0;
  const double layered = rows * (1.0 + (k - 2.0) * log2) + (double)n / k * log2;
  const double penalty = (2.0 * k > n ? 208.0 : 26.0) * n;
  return layered <= penalty ? monotone_path : penalty_path;
}

const DesignPath& choose_path(const Channel& ch, int k, Poll& poll) {
  return path_for(ch.n, k, in_likelihood_ratio_order(ch, poll));
}

const DesignPath& choose_path(const Channel& ch, int k) {
  Stop never(nullptr);
  Poll poll(never);
  return choose_path(ch, k, poll);
}

namespace {

// The count the user set: the caller's, else the environment's; 0 for none.
int user_threads(int asked) {
  int user = asked > 0 ? asked : environment_threads("ORVANE_NUM_THREADS");
  if (user <= 0) user = environment_threads("OMP_NUM_THREADS");
  return user < kMaxThreads ? user : kMaxThreads;
}

// The default of `wanted` threads: on a process free to use every processor, no more than other
// work leaves idle (fair_share), so that processes sharing a machine (a parfor pool, a batch of
// jobs) do not crowd each other; a mask or quota is the share the process was given.
int default_share(int wanted, int usable) {
  if (wanted <= 1) return 1;
  const int online = online_processors();
  return fair_share(wanted, usable, online, usable < online ? 0 : busy_processors());
}

} // namespace

int plan_threads(const DesignPath& path, int n, int k, int asked) {
  // What the path's work repays of the most any call starts: a design too small for a second
  // thread is done before reading the environment and the system's files would be.
  if (path.threads(n, k, kMaxThreads) <= 1) return 1;
  const int user = user_threads(asked);
  if (user > 0) return path.threads(n, k, user);
  const int usable = usable_processors();
  return default_share(path.threads(n, k, usable < kMaxThreads ? usable : kMaxThreads), usable);
}

int available_threads(int asked) {
  const int user = user_threads(asked);
  if (user > 0) return user;
  const int usable = usable_processors();
  return default_share(usable < kMaxThreads ? usable : kMaxThreads, usable);
}

int fair_share(int wanted, int usable, int online, int busy) {
  if (usable < online) return wanted; // the mask or quota is the share it was given
  const int idle = usable - busy;
  return idle < 1 ? 1 : idle < wanted ? idle : wanted;
}

Plan plan(const Channel& ch, int k, int asked, Poll& poll) {
  const DesignPath& path = choose_path(ch, k, poll);
  const int threads = plan_threads(path, ch.n, k, asked);
  const int scale = design_scale(ch, poll);
  const std::uint64_t scaled = scale != 0 ? 2 * sizeof(double) * (std::uint64_t)ch.n : 0;
  return Plan{&path, threads, scale, add_bytes(path.bytes(ch.n, k, threads), scaled)};
}

Plan plan(const Channel& ch, int k, int asked) {
  Stop never(nullptr);
  Poll poll(never);
  return plan(ch, k, asked, poll);
}

Plan plan_curve(const Channel& ch, int kmax, int asked, Poll& poll) {
  const DesignPath& path = in_likelihood_ratio_order(ch, poll) ? monotone_path : table_path;
  const int threads = plan_threads(path, ch.n, kmax, asked);
  const int scale = design_scale(ch, poll);
  const std::uint64_t scaled = scale != 0 ? 2 * sizeof(double) * (std::uint64_t)ch.n : 0;
  return Plan{&path, threads, scale, add_bytes(path.curve_bytes(ch.n, kmax, threads), scaled)};
}

// ---- A call -----------------------------------------------------------------------------------

int cell_count(double k) {
  if (k >= 2147483648.0) return INT_MAX;
  if (k <= -2147483649.0) return INT_MIN;
  return (int)k;
}

Call::Call(const Request& request) : request_(request), stop_(request.interrupted, request.within) {
  const Request& r = request_;
  const Matrix& P = r.P;
  const Words w = r.words;
  if (r.k_empty) fail(Fault::KEmpty, w);
  if (std::isnan(r.k)) fail(Fault::KNaN, w);
  if (r.k_whole && std::isfinite(r.k) && r.k != std::floor(r.k)) {
    char shortest[32]; // the fewest digits that read back as K
    for (int digits = 15; digits <= 17; ++digits) {
      std::snprintf(shortest, sizeof shortest, "%.*g", digits, r.k);
      if (std::strtod(shortest, nullptr) == r.k) break;
    }
    fail(Fault::KFraction, w, shortest);
  }
  if (P.dims != 2) fail(Fault::PDimensions, w, P.dims);
  if (P.cols > (std::size_t)INT_MAX) fail(Fault::PColumns, w);
  n_ = (int)P.cols;
  k_ = cell_count(r.k);
  curve_ = r.answer == Answer::Curve || r.answer == Answer::CurveCells;
  // A curve runs to K whatever N is: its counts from N on are the identity's.
  identity_ = !curve_ && k_ >= n_;
  if ((curve_ || !identity_) && k_ < 1) fail(Fault::KBelowOne, w);
  counts_ = curve_ ? std::max(0, std::min(k_, n_ - 1)) : 0;
  prior_ = checked_prior(r.prior, w);
  const bool both = !identity_ || r.mi; // both rows are read
  if (r.rows == 2 ? P.rows != 2 : both && P.rows < 2)
    fail(Fault::PRows, w, P.rows,
         P.cols == 2 && P.rows != 2 ? " Its 2 columns may be the inputs: pass P.T." : "");

  // The rows read: validated where they lie, copied out as doubles where they are not already a
  // channel. Only those rows are ever converted, and only once the checks above have passed.
  const std::size_t used = P.rows < 2 ? P.rows : 2;
  const bool copy = used == 2 && !in_place(P);
  if (copy) check_size(0);
  // From here on the work grows with N (some 0.2 s at N = 10^7, more with a copy of the rows): it
  // is counted, and a stop ends the call in orvane:interrupted.
  try {
    Poll poll(stop_);
    try {
      if (copy) rows_ = Block<double>(2 * (std::size_t)n_, poll);
    } catch (const std::bad_alloc&) {
      fail(Fault::OutOfMemory, w);
    }
    const Reader read = kReaders[(int)P.type];
    double total = 0.0;
    for (std::size_t c = 0; c < P.cols; ++c) {
      if (c % 4096 == 4095) poll.count(4096 * 4); // some 4 ns a column
      for (std::size_t q = 0; q < used; ++q) {
        const double v = read(P, q, c);
        if (!(v >= 0.0) || std::isinf(v)) fail(Fault::PEntries, w);
        if (copy) rows_[2 * c + q] = v;
        total += v;
      }
    }
    if (!std::isfinite(2.0 * total)) fail(Fault::POverflow, w);
    if (used == 2)
      channel_ = copy ? Channel{rows_.get(), 2, n_}
                      : Channel{static_cast<const double*>(P.data),
                                (std::size_t)P.col_step / sizeof(double), n_};

    // A prior's design searches the joint weights, on the path P's own order chooses (the
    // products' rounding must not send a channel in order to the table path).
    if (curve_ && counts_ >= 1)
      plan_ = plan_curve(channel_, counts_, r.threads, poll);
    else if (!curve_ && !identity_)
      plan_ = orvane::plan(channel_, k_, r.threads, poll);
  } catch (const Interrupted&) {
    fail(Fault::Interrupted, w);
  }
  const bool weighted = r.prior && plan_.path;
  check_size(add_bytes(plan_.bytes, weighted ? 32 * (std::uint64_t)n_ : 0));
  try {
    if (weighted) weights_ = Block<double>(2 * (std::size_t)n_);
  } catch (const std::bad_alloc&) {
    fail(Fault::OutOfMemory, w);
  }
  if (weighted) design_weights(weights_.get(), channel_, prior_);
  warns_ = extra_rows(&warning_, P, w);
}

double Call::held_bytes() const {
  const double n = n_, cells = k();
  const bool copy = request_.P.rows >= 2 && !in_place(request_.P);
  const double copies = request_.copies > 1 ? request_.copies : 1;
  if (curve_) {
    // The boundaries of every count designed, and the values and (as asked) every count's
    // boundaries as the result: those of k >= n are n + 1 each.
    const double designed = (double)curve_offset(counts_ + 1);
    const double identities = (cells - counts_) * (n + 1.0);
    const double result =
        8.0 * cells + (request_.answer == Answer::CurveCells ? 8.0 * (designed + identities) : 0.0);
    return (copy ? 16.0 * n : 0.0) + 4.0 * designed + 8.0 * cells + result * copies;
  }
  const double result =
      request_.answer == Answer::Quantizer ? 8.0 * cells * n + 8.0 : 8.0 * (cells + 1.0);
  return (copy ? 16.0 * n : 0.0) + 4.0 * (cells + 1.0) + result * copies;
}

void Call::curve_cells(int* out, int k) const {
  if (k <= counts_) {
    const int* c = cells_.get() + curve_offset(k);
    for (int z = 0; z <= k; ++z)
      out[z] = c[z];
    return;
  }
  for (int y = 0; y <= n_; ++y)
    out[y] = y;
}

// The call's storage against what the process can still take: the design's, the copy of the
// rows, the cells, and the result as many times as the host holds it when the call returns.
void Call::check_size(std::uint64_t design) const {
  check_fits((double)design + held_bytes(), n_, k_, request_.words);
}
namespace {

// A curve's values, count by count, on a team: each count's is one member's, in its own fixed
// order, so the bits do not depend on the team.
struct Values {
  const Channel* ch;
  const int* cells;
  const Prior* prior; // null: none
  int counts;
  double* values;
  std::atomic<int> next{1};
};

void values_task(void* context, Team& team, int) {
  Values& v = *static_cast<Values*>(context);
  for (int k = v.next.fetch_add(1); k <= v.counts; k = v.next.fetch_add(1)) {
    const int* c = v.cells + curve_offset(k);
    v.values[k - 1] = v.prior ? information(*v.ch, c, k, *v.prior) : cells_mi(*v.ch, c, k);
    team.poll().count(2 * (std::int64_t)v.ch->n);
  }
}

} // namespace

double Call::run_curve() {
  values_ = Block<double>((std::size_t)k_);
  cells_ = Block<int>(curve_offset(counts_ + 1));
  if (counts_ >= 1)
    curve(cells_.get(), request_.prior ? Channel{weights_.get(), 2, n_} : channel_, counts_,
          *plan_.path, Control{request_.interrupted, plan_.threads, &stop_});
  // Each count's information from the caller's own P, as orvane(P, k) gives it: O(N) a count,
  // which at N = 10^6 and Kmax = 64 is a tenth of the search on one thread; on the search's team
  // once there are some millions of outputs to sum.
  Values v{&channel_, cells_.get(), request_.prior ? &prior_ : nullptr, counts_, values_.get()};
  const double sums = (double)n_ * counts_;
  run_team(sums >= 4e6 ? std::min(plan_.threads, counts_) : 1, stop_, values_task, &v);
  if (k_ > counts_) {
    Block<int> identity((std::size_t)n_ + 1);
    for (int y = 0; y <= n_; ++y)
      identity[(std::size_t)y] = y;
    const double all =
        request_.prior ? information(channel_, identity.get(), n_, prior_) : identity_mi(channel_);
    for (int k = counts_ + 1; k <= k_; ++k)
      values_[(std::size_t)k - 1] = all;
  }
  return 0.0;
}

double Call::run() {
  const Words w = request_.words;
  try {
    if (curve_) return run_curve();
    cells_ = Block<int>((std::size_t)k() + 1);
    if (identity_) {
      for (int y = 0; y <= n_; ++y)
        cells_[(std::size_t)y] = y;
      if (!request_.mi) return 0.0;
      return request_.prior ? information(channel_, cells_.get(), n_, prior_)
                            : identity_mi(channel_);
    }
    if (!request_.prior)
      return design(cells_.get(), channel_, k_, *plan_.path,
                    Control{request_.interrupted, plan_.threads, &stop_});
    design(cells_.get(), Channel{weights_.get(), 2, n_}, k_, *plan_.path,
           Control{request_.interrupted, plan_.threads, &stop_});
    return request_.mi ? information(channel_, cells_.get(), k_, prior_) : 0.0;
  } catch (const Interrupted&) {
    fail(Fault::Interrupted, w);
  } catch (const std::bad_alloc&) {
    fail(Fault::OutOfMemory, w);
  } catch (const std::system_error& e) {
    fail(Fault::Internal, w, e.what());
  } catch (const std::logic_error& e) {
    fail(Fault::Internal, w, e.what());
  }
}

} // namespace orvane
