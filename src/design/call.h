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

// Every way a call can fail; each has one row in the table of faults (call.cpp).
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
  ThreadsClass,    // threads is not an integer (Python)
  ThreadsBelowOne, // threads below 1 (Python)
  TooLarge,        // the call's storage exceeds what the process can still take
  OutOfMemory,     // storage ran out during the call
  Interrupted,     // the design was stopped
  Internal         // a failure inside the C++ run-time library
};

// What a fault is, for front ends whose errors have types (Python's TypeError, ValueError, ...).
enum class FaultKind { Type, Value, Size, Memory, Interrupted, Internal };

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
enum class Answer { Quantizer, Cells };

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
};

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

// The path a design of ch into k cells takes: monotone for a channel in likelihood-ratio order,
// else the table path.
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
// The same with the work of its order test and scale counted on poll.
Plan plan(const Channel& ch, int k, int asked, Poll& poll);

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

private:
  void check_size(std::uint64_t design) const;

  Request request_;
  int n_ = 0, k_ = 0;
  bool identity_ = false;
  Stop stop_;          // of the checks and the design
  Block<double> rows_; // the two rows as doubles, where P's are not
  Channel channel_{nullptr, 2, 0};
  Plan plan_{nullptr, 1, 0, 0};
  Block<int> cells_;
};

} // namespace orvane

#endif
