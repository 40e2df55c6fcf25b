// The stand-in MEX host: host arrays, the allocator reclaimed per call, a captured console, a
// throwing error service and captured warnings.
#define ORVANE_BUILDING_HOST
#include "host.h"

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <type_traits>

// Lets plug-in code written against the MEX interface run in an ordinary process. A test builds
// arrays with the make functions and hands them to call, or opens a CallScope and uses the library
// directly. Blocks and arrays that the plug-in then requests through the mx services are recorded
// in two sets and reclaimed when call ends or the outermost scope closes. The error services throw
// host::Error, which call turns into a failed Result, while console text and warnings gather in
// shared variables until taken. The sets and text buffers have no lock, so services that touch
// them must not run on two threads at once.
struct mxArray_tag {
  host::Class cls = host::Class::Double;
  bool complex = false, sparse = false;
  std::size_t m = 0, n = 0; // n: the columns of every page together, as a host reports them
  int dims = 2;
  // For a sparse array re holds only the nonzeros, so its size can be below m * n. It stays empty
  // for classes other than Double.
  std::vector<double> re, im;
  std::vector<unsigned char> raw; // the bytes of an array that holds no doubles
  std::vector<mxArray*> cells;    // a cell array's elements, which it owns
  std::vector<int> ir, jc;        // a sparse array's rows of its nonzeros and columns' starts
  mxArray_tag() = default;
  mxArray_tag(const mxArray_tag&) = delete;
  mxArray_tag& operator=(const mxArray_tag&) = delete;
  ~mxArray_tag() {
    // Freeing is recursive, so an element must not also be listed in call_arrays, or reclaim would
    // delete it a second time.
    for (mxArray* c : cells)
      delete c;
  }
};

namespace host {
namespace {

std::string console_text;
std::vector<Warning> warning_list;
std::set<void*> blocks;         // mxCalloc blocks of the current call
std::set<mxArray*> call_arrays; // arrays made by the current call
int scope_depth = 0;
std::size_t allocation_count = 0;     // mxCalloc and mxMalloc calls since fail_allocation
std::size_t failing_allocation = 0;   // the one that returns null; 0 for none
std::size_t block_limit = 0;          // largest block granted; 0 for no limit
std::atomic<int> gateways_running{0}; // host::call is running its gateway
thread_local int service_depth = 0;   // this thread is inside a host service
std::atomic<std::size_t> interrupt_poll_count{0};
std::atomic<std::size_t> interrupting_poll{0}; // the first poll that answers true; 0 for none

// Whether the next allocation, of bytes in all, is refused.
bool refuse(std::size_t n, std::size_t size) {
  // Counted before the comparison, so the first call is number 1 and a failing_allocation of 0
  // matches none. Refused calls count too.
  ++allocation_count;
  if (allocation_count == failing_allocation) return true;
  // Dividing avoids an overflow of n * size. With a limit of 262144 and a size of 8, n = 32768 is
  // granted and 32769 refused.
  return block_limit != 0 && (size != 0 && n > block_limit / size);
}

// Marks a host service's own work, whose C++ allocations are the host's, not the plug-in's.
struct Service {
  // A depth rather than a flag, so leaving a nested service keeps the outer one marked. The
  // destructor also lowers it when an error service throws.
  Service() { ++service_depth; }
  ~Service() { --service_depth; }
};

void reclaim() {
  for (void* b : blocks)
    std::free(b);
  blocks.clear();
  for (mxArray* a : call_arrays)
    delete a;
  call_arrays.clear();
}

std::size_t element_size(Class c) {
  switch (c) {
  case Class::Double:
  case Class::Int64:
  case Class::Uint64:
    return 8;
  case Class::Single:
  case Class::Int32:
  case Class::Uint32:
    return 4;
  case Class::Int16:
  case Class::Uint16:
  case Class::Char:
    return 2;
  case Class::Int8:
  case Class::Uint8:
  case Class::Logical:
    return 1;
  // Cell, Struct and Function elements take the room of one pointer each.
  default:
    return sizeof(void*);
  }
}

// Fills column by column: missing values stay 0 and surplus ones are ignored, so a 2 by 2 array
// from {1, 2, 3} has columns (1, 2) and (3, 0). The dimensions must not be negative, since the
// casts would make them huge. The result belongs to the caller and is not in call_arrays.
Array make(int m, int n, const std::vector<double>& v) {
  auto* a = new mxArray_tag;
  a->m = (std::size_t)m;
  a->n = (std::size_t)n;
  a->re.assign(a->m * a->n, 0.0);
  for (std::size_t i = 0; i < v.size() && i < a->re.size(); ++i)
    a->re[i] = v[i];
  return Array(a);
}

} // namespace

void ArrayDeleter::operator()(mxArray* a) const {
  delete a;
}

Array make_double(int m, int n, const std::vector<double>& values) {
  return make(m, n, values);
}

Array make_pages(int m, int n, int pages) {
  // Pages lie side by side as extra columns: 2 by 3 with 4 pages gives m = 2 and n = 12.
  Array a = make(m, n * pages, {});
  a->dims = 3;
  return a;
}

Array make_complex(int m, int n, const std::vector<double>& values) {
  Array a = make(m, n, values);
  a->complex = true;
  a->im.assign(a->re.size(), 1.0);
  return a;
}

Array make_sparse(int m, int n, const std::vector<double>& values, bool logical) {
  Array dense = make(m, n, values);
  auto* a = new mxArray_tag;
  a->m = dense->m;
  a->n = dense->n;
  a->sparse = true;
  a->cls = logical ? Class::Logical : Class::Double;
  // jc gets n + 1 entries, and column c owns the entries jc[c] up to but not including jc[c + 1].
  // For a 2 by 2 array of {0, 5, 7, 0}, ir starts 1, 0 and jc is 0, 1, 2.
  a->jc.push_back(0);
  for (std::size_t c = 0; c < a->n; ++c) {
    for (std::size_t r = 0; r < a->m; ++r) {
      const double v = dense->re[c * a->m + r];
      // NaN compares unequal to 0 and is kept as a nonzero; negative zero is dropped.
      if (v == 0.0) continue;
      a->ir.push_back((int)r);
      if (logical)
        a->raw.push_back(1);
      else
        a->re.push_back(v);
    }
    a->jc.push_back((int)a->ir.size());
  }
  a->raw.push_back(0); // a block of its own even when empty
  // This padding entry comes after the last jc value was recorded, so it is not counted as a
  // nonzero.
  a->ir.push_back(0);
  return Array(a);
}

Array make_class(Class c, int m, int n) {
  auto* a = new mxArray_tag;
  a->cls = c;
  a->m = (std::size_t)m;
  a->n = (std::size_t)n;
  // The extra byte gives an array without elements a block as well.
  a->raw.assign(a->m * a->n * element_size(c) + 1, 0x7f);
  return Array(a);
}

namespace {

// v as a T: for an integer class, rounded and saturated, NaN as 0, as a host converts.
template <class T> void store(std::vector<unsigned char>* raw, std::size_t i, double v) {
  T t;
  if (std::is_integral<T>::value && !std::is_same<T, bool>::value) {
    // For 64-bit types hi rounds up to one more than the type can hold, so the test against it
    // must include equality; casting that value would be undefined.
    const double lo = (double)std::numeric_limits<T>::min(),
                 hi = (double)std::numeric_limits<T>::max();
    // Halves round away from zero: as an Int8, 2.5 becomes 3 and 300 becomes 127.
    const double r = std::round(v);
    t = r != r    ? T(0)
        : r <= lo ? std::numeric_limits<T>::min()
        : r >= hi ? std::numeric_limits<T>::max()
                  : (T)r;
  } else {
    t = (T)v;
  }
  std::memcpy(raw->data() + i * sizeof t, &t, sizeof t);
}

} // namespace

Array make_typed(Class c, int m, int n, const std::vector<double>& values) {
  // mxGetPr reads a Double array from re, not raw, so this class cannot go through make_class.
  if (c == Class::Double) return make(m, n, values);
  Array a = make_class(c, m, n);
  // Elements without a value keep the fill bytes of make_class, unlike the zeros that make leaves.
  for (std::size_t i = 0; i < values.size() && i < a->m * a->n; ++i) {
    const double v = values[i];
    switch (c) {
    case Class::Single:
      store<float>(&a->raw, i, v);
      break;
    case Class::Int8:
      store<std::int8_t>(&a->raw, i, v);
      break;
    case Class::Uint8:
      store<std::uint8_t>(&a->raw, i, v);
      break;
    case Class::Int16:
      store<std::int16_t>(&a->raw, i, v);
      break;
    case Class::Uint16:
      store<std::uint16_t>(&a->raw, i, v);
      break;
    case Class::Int32:
      store<std::int32_t>(&a->raw, i, v);
      break;
    case Class::Uint32:
      store<std::uint32_t>(&a->raw, i, v);
      break;
    case Class::Int64:
      store<std::int64_t>(&a->raw, i, v);
      break;
    case Class::Uint64:
      store<std::uint64_t>(&a->raw, i, v);
      break;
    case Class::Logical:
      store<bool>(&a->raw, i, v != 0.0);
      break;
    default:
      break;
    }
  }
  return a;
}

std::vector<double> values(const mxArray* a) {
  // A copy of the real parts alone: just the nonzeros for a sparse Double array, and nothing for
  // other classes.
  return a->re;
}

Array make_cell(int m, int n, std::vector<Array> elements) {
  auto* a = new mxArray_tag;
  a->cls = Class::Cell;
  a->m = (std::size_t)m;
  a->n = (std::size_t)n;
  a->raw.assign(a->m * a->n * sizeof(void*) + 1, 0x7f);
  a->cells.assign(a->m * a->n, nullptr);
  // The cell takes ownership of each element it stores. Slots without one stay null, and surplus
  // elements are freed with the vector.
  for (std::size_t i = 0; i < elements.size() && i < a->cells.size(); ++i)
    a->cells[i] = elements[i].release();
  return Array(a);
}

const mxArray* element(const mxArray* a, std::size_t i) {
  // There is no check here: a must be a cell array and i within it. The result is null for an
  // unfilled slot and still belongs to the cell.
  return a->cells[i];
}

Result call(Gateway gateway, int nlhs, const std::vector<const mxArray*>& args) {
  Result r;
  // Clears what earlier work left behind, whatever scope_depth is, so a call made inside an open
  // CallScope frees that scope's memory too.
  reclaim();
  take_console();
  take_warnings();
  // One slot exists even when nlhs is 0, so a gateway may still set plhs[0].
  const int slots = nlhs > 1 ? nlhs : 1;
  // Exactly the slots a host gives, on the heap, so a write past them is caught.
  std::unique_ptr<mxArray*[]> plhs(new mxArray*[slots]());
  std::vector<const mxArray*> prhs(args);
  // Keeps a CallScope opened inside the gateway from reaching depth 0 and freeing the call's
  // memory midway.
  ++scope_depth;
  try {
    struct Running {
      Running() { gateways_running.fetch_add(1); }
      ~Running() { gateways_running.fetch_sub(1); }
    } running;
    gateway(nlhs, plhs.get(), (int)prhs.size(), prhs.empty() ? nullptr : prhs.data());
    r.ok = true;
  } catch (const Error& e) {
    r.id = e.id;
    r.text = e.text;
  }
  --scope_depth;
  if (r.ok)
    for (int i = 0; i < slots; ++i) {
      // Outputs leave call_arrays before reclaim runs, because r.out owns them from here on. After
      // an error this step is skipped, r.out stays empty and reclaim frees the arrays.
      if (plhs[i]) call_arrays.erase(plhs[i]);
      r.out.emplace_back(plhs[i]);
    }
  reclaim();
  r.console = take_console();
  r.warnings = take_warnings();
  return r;
}

CallScope::CallScope() {
  ++scope_depth;
}
CallScope::~CallScope() {
  // Closing a nested scope frees nothing.
  if (--scope_depth == 0) reclaim();
}

std::string take_console() {
  std::string s;
  s.swap(console_text);
  return s;
}

std::vector<Warning> take_warnings() {
  std::vector<Warning> w;
  w.swap(warning_list);
  return w;
}

std::size_t live_blocks() {
  return blocks.size();
}

void fail_allocation(std::size_t n) {
  // Restarting the count makes n relative to this call: 3 refuses the third allocation from now,
  // and later ones pass again. Nothing else resets the count.
  allocation_count = 0;
  failing_allocation = n;
}

std::size_t allocations() {
  return allocation_count;
}

void limit_block(std::size_t bytes) {
  block_limit = bytes;
}

void interrupt_after(std::size_t n) {
  // Disarmed first, so a poll on another thread cannot measure the old count against the new
  // threshold.
  interrupting_poll.store(0);
  interrupt_poll_count.store(0);
  interrupting_poll.store(n);
}

std::size_t interrupt_polls() {
  return interrupt_poll_count.load();
}

bool counting_new() {
  // The gateway count is shared but the service depth is per thread, so a worker thread's
  // allocations count while a gateway runs, even if another thread is inside a service.
  return gateways_running.load(std::memory_order_relaxed) > 0 && service_depth == 0;
}

} // namespace host

using host::Class;

extern "C" {

// MATLAB's poll of a pending Ctrl-C, which a plug-in finds among the host's exports.
bool utIsInterruptPending() {
  // fetch_add returns the count before this poll, so n numbers polls from 1.
  const std::size_t n = host::interrupt_poll_count.fetch_add(1) + 1;
  const std::size_t at = host::interrupting_poll.load();
  // Once reached, the interrupt stays pending: with 2 the first poll answers false and all later
  // ones true.
  return at != 0 && n >= at;
}

void* mxCalloc(size_t n, size_t size) {
  host::Service own;
  if (host::refuse(n, size)) return nullptr;
  // A request for nothing still gets a block of its own, so null means failure alone.
  void* p = std::calloc(n ? n : 1, size ? size : 1);
  if (p) host::blocks.insert(p);
  return p;
}

void* mxMalloc(size_t n) {
  host::Service own;
  if (host::refuse(n, 1)) return nullptr;
  void* p = std::malloc(n ? n : 1);
  if (p) host::blocks.insert(p);
  return p;
}

void mxFree(void* p) {
  // Null, a pointer freed before and one that did not come from these allocators are not in the
  // set, and are ignored.
  if (host::blocks.erase(p)) std::free(p);
}

size_t mxGetM(const mxArray* a) {
  return a->m;
}
size_t mxGetN(const mxArray* a) {
  return a->n;
}
int mxGetNumberOfDimensions_700(const mxArray* a) {
  return a->dims;
}

double* mxGetPr(const mxArray* a) {
  auto* m = const_cast<mxArray*>(a);
  // The caller must cast this to the array's real element type; the bytes are not doubles.
  if (a->cls != Class::Double) return reinterpret_cast<double*>(m->raw.data());
  return m->re.data();
}

mxArray* mxCreateDoubleMatrix_700(int m, int n, mxComplexity c) {
  host::Service own;
  auto* a = new mxArray_tag;
  // Negative dimensions become 0, giving an empty array rather than an error.
  a->m = m > 0 ? (std::size_t)m : 0;
  a->n = n > 0 ? (std::size_t)n : 0;
  a->re.assign(a->m * a->n, 0.0);
  if (c == mxCOMPLEX) {
    a->complex = true;
    a->im.assign(a->re.size(), 0.0);
  }
  host::call_arrays.insert(a);
  return a;
}

bool mxIsDouble(const mxArray* a) {
  return a->cls == Class::Double;
}
bool mxIsComplex(const mxArray* a) {
  return a->complex;
}
bool mxIsSparse(const mxArray* a) {
  return a->sparse;
}
bool mxIsCell(const mxArray* a) {
  return a->cls == Class::Cell;
}
size_t mxGetNumberOfElements(const mxArray* a) {
  // Counts the zeros of a sparse array too.
  return a->m * a->n;
}
mxArray* mxGetCell_700(const mxArray* a, int i) {
  return a->cls == Class::Cell && i >= 0 && (std::size_t)i < a->cells.size() ? a->cells[i]
                                                                             : nullptr;
}
void mxSetCell_700(mxArray* a, int i, mxArray* value) {
  host::Service own;
  // When the slot does not exist, value stays in call_arrays if it was there and is reclaimed with
  // the call.
  if (a->cls != Class::Cell || i < 0 || (std::size_t)i >= a->cells.size()) return;
  // The element being replaced is freed here, so earlier pointers to it become invalid.
  delete a->cells[i];
  a->cells[i] = value;
  host::call_arrays.erase(value); // the cell owns it now
}
mxArray* mxCreateCellMatrix_700(int m, int n) {
  host::Service own;
  auto* a = new mxArray_tag;
  a->cls = Class::Cell;
  a->m = m > 0 ? (std::size_t)m : 0;
  a->n = n > 0 ? (std::size_t)n : 0;
  a->cells.assign(a->m * a->n, nullptr);
  host::call_arrays.insert(a);
  return a;
}

mxClassID mxGetClassID(const mxArray* a) {
  switch (a->cls) {
  case Class::Double:
    return mxDOUBLE_CLASS;
  case Class::Single:
    return mxSINGLE_CLASS;
  case Class::Int8:
    return mxINT8_CLASS;
  case Class::Uint8:
    return mxUINT8_CLASS;
  case Class::Int16:
    return mxINT16_CLASS;
  case Class::Uint16:
    return mxUINT16_CLASS;
  case Class::Int32:
    return mxINT32_CLASS;
  case Class::Uint32:
    return mxUINT32_CLASS;
  case Class::Int64:
    return mxINT64_CLASS;
  case Class::Uint64:
    return mxUINT64_CLASS;
  case Class::Logical:
    return mxLOGICAL_CLASS;
  case Class::Char:
    return mxCHAR_CLASS;
  case Class::Cell:
    return mxCELL_CLASS;
  case Class::Struct:
    return mxSTRUCT_CLASS;
  case Class::Function:
    return mxFUNCTION_CLASS;
  }
  return mxUNKNOWN_CLASS;
}

void* mxGetData(const mxArray* a) {
  return mxGetPr(a);
}

mwIndex* mxGetIr_700(const mxArray* a) {
  return const_cast<mxArray*>(a)->ir.data();
}

mwIndex* mxGetJc_700(const mxArray* a) {
  return const_cast<mxArray*>(a)->jc.data();
}

void mexErrMsgTxt(const char* text) {
  host::Service own;
  // Control does not return to the plug-in; unwinding runs the destructors of its C++ locals on
  // the way to the handler.
  throw host::Error("", text);
}

void mexErrMsgIdAndTxt(const char* id, const char* fmt, ...) {
  host::Service own;
  char text[1024];
  va_list args;
  va_start(args, fmt);
  // Longer messages are cut to 1023 characters.
  std::vsnprintf(text, sizeof text, fmt, args);
  // Must come before the throw, which leaves the function.
  va_end(args);
  throw host::Error(id, text);
}

void mexWarnMsgIdAndTxt(const char* id, const char* fmt, ...) {
  host::Service own;
  char text[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  host::warning_list.push_back(host::Warning{id, text});
}

int mexPrintf(const char* fmt, ...) {
  host::Service own;
  char small[512];
  va_list args, again;
  va_start(args, fmt);
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  // n leaves out the terminator: 511 characters fit in small, 512 need the second pass.
  if (n >= (int)sizeof small) {
    std::string big((std::size_t)n + 1, '\0');
    std::vsnprintf(&big[0], big.size(), fmt, again);
    // Drops the room made for the terminator, which must not reach the console text.
    big.resize((std::size_t)n);
    host::console_text += big;
  } else if (n > 0) {
    host::console_text += small;
  }
  va_end(again);
  // Negative when formatting failed, in which case nothing was added.
  return n;
}

} // extern "C"
