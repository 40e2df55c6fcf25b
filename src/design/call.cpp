// The call layer: the table of faults, the checks in the gateway's order, the conversion of the
// rows read, the plan with the thread policy, the size verdict, and the design's failures as
// faults.
#include "call.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "machine.h"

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
    {"orvane:badThreads", FaultKind::Type, nullptr, "threads must be an integer or None."},
    {"orvane:badThreads", FaultKind::Value, nullptr, "threads must be at least 1."},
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

void fail(Fault f, Words words, ...) {
  const FaultText& row = fault_text(f);
  const char* format = words == Words::Python && row.python ? row.python : row.matlab;
  char text[400];
  va_list args;
  va_start(args, words);
  std::vsnprintf(text, sizeof text, format ? format : "%s", args);
  va_end(args);
  throw CallError(f, text);
}

// ---- The plan ---------------------------------------------------------------------------------

const DesignPath& choose_path(const Channel& ch, int k, Poll& poll) {
  (void)k;
  return in_likelihood_ratio_order(ch, poll) ? monotone_path : table_path;
}

const DesignPath& choose_path(const Channel& ch, int k) {
  Stop never(nullptr);
  Poll poll(never);
  return choose_path(ch, k, poll);
}

int plan_threads(const DesignPath& path, int n, int k, int asked) {
  // What the path's work repays of the most any call starts: a design too small for a second
  // thread is done before reading the environment and the system's files would be.
  if (path.threads(n, k, kMaxThreads) <= 1) return 1;
  int user = asked > 0 ? asked : environment_threads("ORVANE_NUM_THREADS");
  if (user <= 0) user = environment_threads("OMP_NUM_THREADS");
  if (user > 0) return path.threads(n, k, user < kMaxThreads ? user : kMaxThreads);
  // The default: the processors the process may use; on a process free to use them all, less
  // those other work keeps busy, so that processes sharing a machine (a parfor pool, a batch of
  // jobs) do not crowd each other.
  const int usable = usable_processors();
  const int wanted = path.threads(n, k, usable < kMaxThreads ? usable : kMaxThreads);
  if (wanted <= 1) return 1;
  const int online = online_processors();
  return fair_share(wanted, usable, online, usable < online ? 0 : busy_processors());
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

// ---- A call -----------------------------------------------------------------------------------

int cell_count(double k) {
  if (k >= 2147483648.0) return INT_MAX;
  if (k <= -2147483649.0) return INT_MIN;
  return (int)k;
}

Call::Call(const Request& request) : request_(request), stop_(request.interrupted) {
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
  identity_ = k_ >= n_;
  if (!identity_ && k_ < 1) fail(Fault::KBelowOne, w);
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

    if (!identity_) plan_ = orvane::plan(channel_, k_, r.threads, poll);
  } catch (const Interrupted&) {
    fail(Fault::Interrupted, w);
  }
  check_size(plan_.bytes);
}

// Refuses a call whose storage cannot fit in what the process can still take (physical memory,
// its control group's limit, its address-space and data limits), before any of it is taken: on a
// system that overcommits, the allocation would succeed and the host be killed once the tables
// are touched. The storage is the design's, the copy of the rows, the cells, and the result as
// many times as the host holds it when the call returns.
void Call::check_size(std::uint64_t design) const {
  const double n = n_, cells = k();
  const bool copy = request_.P.rows >= 2 && !in_place(request_.P);
  const double result =
      request_.answer == Answer::Quantizer ? 8.0 * cells * n + 8.0 : 8.0 * (cells + 1.0);
  const double need = (double)design + (copy ? 16.0 * n : 0.0) + 4.0 * (cells + 1.0) +
                      result * (request_.copies > 1 ? request_.copies : 1);
  if (need < kSmallCall) return;
  const MemoryLimit memory = available_memory();
  if (memory.bytes == UINT64_MAX) return;
  if (need > (double)memory.bytes)
    fail(Fault::TooLarge, request_.words, need, n_, k_, (double)memory.bytes, memory.what);
}

double Call::run() {
  const Words w = request_.words;
  try {
    cells_ = Block<int>((std::size_t)k() + 1);
    if (identity_) {
      for (int y = 0; y <= n_; ++y)
        cells_[(std::size_t)y] = y;
      return request_.mi ? identity_mi(channel_) : 0.0;
    }
    return design(cells_.get(), channel_, k_, *plan_.path,
                  Control{request_.interrupted, plan_.threads, &stop_});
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
