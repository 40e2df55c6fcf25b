// The contract of a design call, written once for every front end: the faults with their
// identifiers and messages, the checks of what is read of the arguments, the plan (path, threads,
// scale, storage) and the size verdict. A front end converts its arguments into a Request, makes
// a Call of it, runs it, and lays out the cells.
#ifndef ORVANE_CALL_H
#define ORVANE_CALL_H

#include <cstddef>
#include <cstdint>
#include <exception>

#include "design.h"
#include "storage.h"

namespace orvane {

// ---- Faults -----------------------------------------------------------------------------------

// Every way a call can fail, and the one way it warns (ExtraRows); each has one row in the table
// of faults (call.cpp).
enum class Fault {
  ArgumentCount,   // not exactly two arguments
  ResultCount,     // more than two results asked for
  PClass,          // P is not a real matrix of numbers
  PMasked,         // P is a masked array (Python)
  PDimensions,     // P is not 2-D
  PColumns,        // P has more than INT_MAX columns
  PRows,           // P has fewer rows than the call reads (Python: not exactly 2)
  PEntries,        // an entry read is NaN, infinite or negative
  POverflow,       // the entries' sums overflow
  KClass,          // K is not a real number
  KEmpty,          // K has no element
  KNaN,            // K is NaN
  KFraction,       // K is not a whole number (Python)
  KBelowOne,       // K below 1 while K < N
  BatchClass,      // the channels of a batch are not a cell array or sequence
  BatchCounts,     // K is neither one count nor one for each channel of a batch
  ThreadsClass,    // threads is not an integer (Python)
  ThreadsBelowOne, // threads below 1 (Python)
  ArgumentList,    // not the arguments a function takes (orvane_sort, orvane_info)
  SortPClass,      // P to sort is not a real matrix of numbers
  PRowsAtLeast,    // P to sort has fewer than 2 rows
  PRowsMax,        // P to sort has more than INT_MAX rows
  SortPEntries,    // an entry of the first two rows of P to sort is NaN, infinite or negative
  SortTooLarge,    // a sort's storage exceeds what the process can still take
  GroupingClass,   // the grouping is not an array of numbers
  GroupingValue,   // the grouping is not a quantizer of P's outputs nor cell boundaries
  PriorClass,      // the prior is not two numbers
  PriorValue,      // the prior is not two finite, nonnegative numbers, not both 0
  ExtraRows,       // a warning, not a failure: P has more rows than the 2 read
  TooLarge,        // the call's storage exceeds what the process can still take
  OutOfMemory,     // storage ran out during the call
  Interrupted,     // the design was stopped
  Internal         // a failure inside the C++ run-time library
};

// What a fault is, for front ends whose errors have types (Python's TypeError, ValueError, ...).
// A Warning is raised by the front end without failing the call.
enum class FaultKind { Type, Value, Size, Memory, Interrupted, Internal, Warning };

// Whose words a message is in: MATLAB's (the MEX hosts) or Python's.
enum class Words { Matlab, Python };

// A row of the table of faults: the identifier (null: none), the kind, and the message in each
// front end's words as a printf format (null where that front end never raises the fault).
struct FaultText {
  const char* id;
  FaultKind kind;
  const char* matlab;
  const char* python;
};

// The row of fault f.
const FaultText& fault_text(Fault f);

// A failed call: its fault and the message in the words of the front end that raised it.
class CallError : public std::exception {
public:
  CallError() = default;
  CallError(Fault fault, const char* text);
  Fault fault() const { return fault_; }
  // The fault's identifier ("orvane:badP"), or "" for none.
  const char* id() const;
  FaultKind kind() const { return fault_text(fault_).kind; }
  const char* what() const noexcept override { return text_; }

private:
  Fault fault_ = Fault::Internal;
  char text_[400] = {0};
};

// The one way a call fails: throws CallError with fault f's message in those words, its format
// given the arguments that follow (the message names them).
[[noreturn]] void fail(Fault f, Words words, ...);

// The fault e of item i of a batch, thrown again with the item named before its message
// ("Ps{3}: ..." in MATLAB's words, 1-based; "channels[2]: ..." in Python's).
[[noreturn]] void fail_in(const CallError& e, std::size_t i, Words words);
// Fault f's message in those words, formatted as fail formats it, without throwing: a warning.
CallError message(Fault f, Words words, ...);

// ---- What a front end hands over --------------------------------------------------------------

// The element types P may come in; the call converts what it reads of them to double.
enum class Element {
  Float64,
  Float32,
  Int8,
  Int16,
  Int32,
  Int64,
  UInt8,
  UInt16,
  UInt32,
  UInt64,
  Bool
};

// P as the front end holds it: element (r, c) at data + r * row_step + c * col_step bytes.
struct Matrix {
  const void* data;
  Element type;
  std::ptrdiff_t row_step, col_step;
  std::size_t dims; // its number of dimensions: other than 2 is refused
  std::size_t rows, cols;
};

// What the front end gives back: the K x N quantizer or the K + 1 cell boundaries, as doubles or
// 64-bit integers (8 bytes an element either way).
enum class Answer {
  Quantizer,  // the K x N quantizer
  Cells,      // its K + 1 boundaries
  Curve,      // the best information of every count k = 1..K
  CurveCells, // and the boundaries of each count's grouping
};

// One call's arguments and how its answer is kept.
struct Request {
  Matrix P;
  double k;      // K's first element
  bool k_empty;  // K has no element
  bool k_whole;  // K must be a whole number (Python): 2.9 is refused, not truncated
  int rows;      // the rows P must have: 0, at least 2 where they are read; 2, exactly 2
  int threads;   // the caller's count; 0: the default rule (plan_threads)
  bool mi;       // mi is answered, so both rows are read even when K >= N
  Answer answer; // what the result is
  int copies;    // copies of the result the host holds at once when the call returns
  bool (*interrupted)();
  Words words;
  // The input's distribution as given (null: equally likely): the design is of the joint
  // weights and mi the information of that prior (design_weights, information).
  const double* prior;
  // A stop the call runs within (a batch's; null: none): it stops with it and asks the host only
  // through it.
  Stop* within;
};

// ---- What every call shares -------------------------------------------------------------------

// Element (r, c) of a matrix of element type `type`, as a double.
using Reader = double (*)(const Matrix& m, std::size_t r, std::size_t c);
Reader reader(Element type);

// The prior (p0, p1) checked and made a distribution: finite, nonnegative and not both 0
// (orvane:badPrior), each taken relative to their sum; null gives (1/2, 1/2).
Prior checked_prior(const double* prior, Words words);

// The weights a design with a prior searches, into w (2 n doubles, column-major 2 x n): P's
// rows times 2 p0 and 2 p1, after the power of two design_scale(ch) asks for. Their best
// grouping is that of the joint weights p_x P(x, y) and of I(X;Z) under the prior, and with
// p0 = p1 = 1/2 they are P itself (scaled): the design without a prior, bit for bit.
void design_weights(double* w, const Channel& ch, const Prior& prior);

// False when `need` bytes of storage are more than the process can still take; then *limit is
// what it can take and *what names the limit (a call below 64 MB is never refused).
bool storage_fits(double need, double* limit, const char** what);

// ---- The plan ---------------------------------------------------------------------------------

// How a design of n outputs into k < n cells runs.
struct Plan {
  const DesignPath* path;
  int threads;         // the team it starts
  int scale;           // design_scale: the search runs on 2^scale P
  std::uint64_t bytes; // its working storage at that team, the scaled copy included
};

// Threads a call never exceeds, whatever the user asks: each member costs storage and a start,
// and no design here gains from more.
const int kMaxThreads = 256;

// The path a design of n outputs into 1 <= k < n cells takes, the one place that chooses: for
// outputs in likelihood-ratio order the one the cost model finds quicker on one thread (the
// monotone path for the fewest cells, else the penalty path), else the table path. A pure
// function of its arguments, the same on every platform.
const DesignPath& path_for(int n, int k, bool in_order);

// path_for(ch.n, k, in_likelihood_ratio_order(ch)).
const DesignPath& choose_path(const Channel& ch, int k);
// The same with the order test's work counted on poll (Interrupted when its stop is raised).
const DesignPath& choose_path(const Channel& ch, int k, Poll& poll);

// The threads a design of n outputs into k cells on path starts, the whole policy in one place:
// no more than the path's work repays (a design too small for a second thread asks the system
// nothing); of the caller's count `asked`, else ORVANE_NUM_THREADS, else OMP_NUM_THREADS; else
// the fair share of the processors the process may use (affinity, CPU quota); never more than
// kMaxThreads.
int plan_threads(const DesignPath& path, int n, int k, int asked);

// The default rule's share for a design that repays `wanted` threads (wanted <= usable): a
// process bounded to fewer processors than the system has online (`taskset`, a CPU set, a
// quota) has its share already and takes `wanted`; one that may use every processor takes no
// more than other work leaves idle (`busy`: busy_processors, read only then), and at least 1.
int fair_share(int wanted, int usable, int online, int busy);

// The path, threads, scale and storage of a design of ch into 1 <= k < n cells.
Plan plan(const Channel& ch, int k, int asked);

// The same for the curve of ch up to 1 <= kmax < n cells: the monotone path's in likelihood-ratio
// order, else the table path's, each layered search with its band not cut.
Plan plan_curve(const Channel& ch, int kmax, int asked, Poll& poll);
// The same with the work of its order test and scale counted on poll.
Plan plan(const Channel& ch, int k, int asked, Poll& poll);

// The threads a call may use whatever its work: the caller's count `asked`, else
// ORVANE_NUM_THREADS, else OMP_NUM_THREADS, else the processors the process may use less those
// other work keeps busy (at least 1); never more than kMaxThreads.
int available_threads(int asked);

// orvane:tooLarge unless `need` bytes fit in what the process can still take: the smallest of
// physical memory, its control groups' limits less their usage, its address-space and data
// limits less what it holds (machine.h); n and k name the call in the message. Calls below 64 MB
// are not checked: reading the limits costs more than such a design.
void check_fits(double need, int n, int k, Words words);

// ---- A call -----------------------------------------------------------------------------------

// K as the 32-bit count of cells: truncated toward zero; above the 32-bit range it means at least
// N cells, below it none.
int cell_count(double k);

// A checked and planned call. Its constructor runs everything before the design, in this order:
// P's dimensions and columns, K, P's rows, the conversion of the two rows read (only where they
// are not doubles already), their entries and sums, the plan, and the size verdict over the
// design's storage, the copies and the result as the host keeps it; it throws CallError (or what
// the host's poll throws). From the checks of the entries to the end of run(), the host is asked
// about every millisecond of work, on the thread that made the call.
class Call {
public:
  explicit Call(const Request& request);
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  int n() const { return n_; }
  // The cells of the answer: K, or N when K >= N (every output a cell of its own).
  int k() const { return identity_ ? n_ : k_; }
  bool identity() const { return identity_; }
  // The design's plan (its path null for the identity).
  const Plan& plan() const { return plan_; }

  // The design: fills the cell boundaries and returns mi (0 when the request asks for none);
  // throws CallError on an interrupt, on storage that ran out and on a library failure. Needs no
  // interpreter or host lock.
  double run();
  // The boundaries run() found: cell z holds outputs cells()[z]..cells()[z+1]-1, z < k().
  const int* cells() const { return cells_.get(); }

  // A curve's (Answer::Curve, CurveCells), once run: the best information of k cells for every
  // k = 1..k(), values()[k - 1] (each count's mi as orvane(P, k) computes it from its cells).
  const double* values() const { return values_.get(); }
  // The boundaries of count k's grouping into out: k + 1 of them from the search for k < n,
  // n + 1 for k >= n (every output a cell of its own: 0..n).
  void curve_cells(int* out, int k) const;
  // The warning the front end raises before run() (P has more rows than the two read), or null.
  const CallError* warning() const { return warns_ ? &warning_ : nullptr; }

  // The bytes the call holds beside its design's working storage: the copy of the rows, the
  // cells, and the result as often as the host holds it.
  double held_bytes() const;

private:
  void check_size(std::uint64_t design) const;
  double run_curve();

  Request request_;
  int n_ = 0, k_ = 0;
  bool identity_ = false;
  Stop stop_;          // of the checks and the design
  Block<double> rows_; // the two rows as doubles, where P's are not
  Channel channel_{nullptr, 2, 0};
  Prior prior_{0.5, 0.5};
  Block<double> weights_; // design_weights, for a prior
  Plan plan_{nullptr, 1, 0, 0};
  Block<int> cells_;
  bool curve_ = false;
  int counts_ = 0;       // a curve's counts that a search designs: min(K, N - 1)
  Block<double> values_; // a curve's values
  bool warns_ = false;
  CallError warning_;
};

// The warning orvane:extraRows when P has more than 2 rows (of which 2 are read), else false.
bool extra_rows(CallError* warning, const Matrix& P, Words words);

// ---- A sort -----------------------------------------------------------------------------------

// A host's compressed-column (sparse) matrix: column c's stored entries are k = starts[c] ..
// starts[c + 1] - 1, entry k at row index[k] with its value at P.data + k * P.row_step bytes;
// starts and index are integers of index_bytes (4 or 8) bytes.
struct Sparse {
  const void* starts;
  const void* index;
  int index_bytes;
};

// The arguments of a sort into likelihood-ratio order.
struct SortRequest {
  Matrix P;             // P's entries; for a sparse P, its stored values (col_step unused)
  const Sparse* sparse; // null for a dense P
  int copies;           // copies of the result the host holds at once when the call returns
  Words words;
};

// A checked sort. The constructor checks P (2-D, at least 2 rows, the entries of its first two
// rows finite and nonnegative), reads those rows and refuses storage that cannot fit; run() sorts
// (likelihood_ratio_sort); sorted() lays out the result. Each throws CallError.
class SortCall {
public:
  explicit SortCall(const SortRequest& request);
  SortCall(const SortCall&) = delete;
  SortCall& operator=(const SortCall&) = delete;

  int n() const { return n_; }
  std::size_t rows() const { return request_.P.rows; }
  void run();
  // P's columns in the order found: order()[c] is the column of P that comes c-th.
  const int* order() const { return order_.get(); }
  // Fills dest (rows() x n(), column-major, zeros where a sparse P stores nothing, which is all
  // its entries when dest starts as zeros) with P(:, order) as doubles, every row.
  void sorted(double* dest) const;

private:
  SortRequest request_;
  Sparse sparse_{nullptr, nullptr, 0};
  int n_ = 0;
  Block<double> rows_; // the first two rows, as a channel
  Block<int> order_;
};

// ---- The information of a grouping ------------------------------------------------------------

// A grouping as a front end holds it: the K x N quantizer (0s and 1s, one 1 in each column), or
// its K + 1 cell boundaries (cell z holds outputs b[z] .. b[z+1] - 1, counted from `base`).
enum class Form {
  Quantizer,
  Boundaries,
  Either
}; // Either: boundaries when a row ending in N + base
struct InformationRequest {
  Matrix P;
  Matrix grouping;
  Form form;
  int base;            // 1 as Octave and MATLAB count outputs, 0 as Python does
  int rows;            // as Request::rows
  const double* prior; // null: equally likely
  Words words;
};

// A checked evaluation of I(X;Z): P as a design reads it, the grouping, the prior; run() is
// information() or labelled_information(). Each throws CallError.
class InformationCall {
public:
  explicit InformationCall(const InformationRequest& request);
  InformationCall(const InformationCall&) = delete;
  InformationCall& operator=(const InformationCall&) = delete;

  double run() const;
  const CallError* warning() const { return warns_ ? &warning_ : nullptr; }

private:
  Words words_;
  int n_ = 0, k_ = 0;
  Block<double> rows_;
  Prior prior_{0.5, 0.5};
  Block<int> cells_;  // boundaries, from 0
  Block<int> labels_; // or each output's cell
  bool warns_ = false;
  CallError warning_;
};

// ---- Many designs at once --------------------------------------------------------------------

// The designs of several channels at once: each a call of its own (its checks, its plan on one
// thread, its cells and its bits of mi, as that call alone gives them), run side by side on a
// team, each design on one member, the largest first.
class Batch {
public:
  // The calls of requests[0..count) in order; a fault of one names it ("Ps{3}: ..." in MATLAB's
  // words, "channels[2]: ..." in Python's); then the size verdict over every call's result and
  // the storage of as many designs as run at once. `threads` as Request::threads; throws
  // CallError.
  Batch(const Request* requests, std::size_t count, int threads);
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  std::size_t size() const { return count_; }
  // Call i (its n, k, cells once run).
  const Call& call(std::size_t i) const { return *calls_.calls[i]; }
  // The members the batch runs on.
  int threads() const { return threads_; }

  // Runs every design: mis[i] is call i's mi. Throws CallError on an interrupt (the first
  // request's poll, asked from the caller's thread about every millisecond, ends every member's
  // design), on storage that ran out and on a library failure, once the team is joined.
  void run(double* mis);

private:
  // The batch's stop, which every call runs within; made on the caller's thread, the one that
  // asks the host.
  Stop stop_;
  // The calls made so far, deleted with the batch, or as soon as its constructor fails.
  struct Calls {
    Block<Call*> calls;
    std::size_t made = 0;
    ~Calls();
  };
  Calls calls_;
  std::size_t count_ = 0;
  int threads_ = 1;
  Words words_ = Words::Matlab;
};

} // namespace orvane

#endif
