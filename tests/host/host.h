// The stand-in host's test-side controls: host arrays, one host call, the console, the error
// service and the warnings.
#ifndef ORVANE_HOST_HOST_H
#define ORVANE_HOST_HOST_H

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "mex.h"

namespace host {

// What the host's error service throws: it never returns, as a MEX host's does not.
struct Error : std::exception {
  std::string id, text;
  Error(std::string i, std::string t) : id(std::move(i)), text(std::move(t)) {}
  const char* what() const noexcept override { return text.c_str(); }
};

// The classes a caller can pass; only Double arrays hold doubles.
enum class Class {
  Double,
  Single,
  Int8,
  Uint8,
  Int16,
  Uint16,
  Int32,
  Uint32,
  Int64,
  Uint64,
  Logical,
  Char,
  Cell,
  Struct,
  Function
};

struct ArrayDeleter {
  void operator()(mxArray* a) const;
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

// A real m x n double array holding the column-major values (zeros when values is empty).
Array make_double(int m, int n, const std::vector<double>& values = {});
// A real m x n x pages double array of zeros (mxGetN counts every page's columns).
Array make_pages(int m, int n, int pages);
// The same values as a complex double array.
Array make_complex(int m, int n, const std::vector<double>& values = {});
// The same values as a sparse double (or logical) array, stored compressed by columns as a
// host's: mxGetPr (mxGetData) sees the nonzeros, mxGetIr their rows, mxGetJc each column's start.
Array make_sparse(int m, int n, const std::vector<double>& values = {}, bool logical = false);
// An m x n array of another class; mxGetPr sees its raw bytes, as a host's does.
Array make_class(Class c, int m, int n);
// An m x n array of a numeric class or Logical holding the column-major values, converted.
Array make_typed(Class c, int m, int n, const std::vector<double>& values);
// The column-major values of a double array (of a sparse one, its nonzeros).
std::vector<double> values(const mxArray* a);
// An m x n cell array holding the given arrays, column-major (empty cells where they run out).
Array make_cell(int m, int n, std::vector<Array> elements);
// Element i of a cell array (null for an empty cell).
const mxArray* element(const mxArray* a, std::size_t i);

// A warning the plug-in raised (mexWarnMsgIdAndTxt): its identifier and message.
struct Warning {
  std::string id, text;
};

// The outcome of one call of mexFunction.
struct Result {
  bool ok = false;
  std::string id, text;          // the error's identifier and message when !ok
  std::vector<Array> out;        // the result slots, max(nlhs, 1) of them
  std::string console;           // what the call printed
  std::vector<Warning> warnings; // what it warned, in order
};
// A plug-in's gateway: the mexFunction linked in, or one a loader found in a MEX file.
using Gateway = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
// Runs gateway as a host does: max(nlhs, 1) slots, every mxCalloc block and every array the
// call made but did not return reclaimed at the end, errors included.
Result call(Gateway gateway, int nlhs, const std::vector<const mxArray*>& args);
// The same for the mexFunction linked into the program.
inline Result call(int nlhs, const std::vector<const mxArray*>& args) {
  return call(&mexFunction, nlhs, args);
}

// For library tests outside mexFunction: a scope standing for one host call; mxCalloc blocks
// made inside it are reclaimed when it ends.
struct CallScope {
  CallScope();
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

// What mexPrintf wrote since the last take.
std::string take_console();
// The warnings raised since the last take.
std::vector<Warning> take_warnings();
// mxCalloc blocks not yet reclaimed.
std::size_t live_blocks();

// Allocation faults: from now on every mxCalloc and mxMalloc is counted, and the n-th of them
// (1-based) returns null, as a host out of memory does; n = 0 only counts.
void fail_allocation(std::size_t n);
// mxCalloc and mxMalloc calls since the last fail_allocation.
std::size_t allocations();
// Blocks of more than this many bytes are refused (null), as by a host short of memory; 0 lifts
// the limit.
void limit_block(std::size_t bytes);

// C++ allocation faults (test programs that link the host's operator new): from now on every
// operator new made while a host::call runs its gateway, on any thread, outside the host's own
// services, is counted, and the n-th of them (1-based) fails: the throwing forms throw
// std::bad_alloc, the nothrow forms return null. n = 0 only counts.
void fail_new(std::size_t n);
// Those operator new calls since the last fail_new.
std::size_t news();
// Whether an operator new made now is one of those (for the host's operator new).
bool counting_new();

// The bytes live through operator new (every call, on any thread) peak at: measured from now on,
// above what is live now.
void reset_new_peak();
// The peak since reset_new_peak, above what was live then.
std::size_t new_peak();

// Interrupts: the host's utIsInterruptPending() answers true from its n-th poll on (1-based), as
// MATLAB's does once the user pressed Ctrl-C; n = 0: never. Polls from any thread are counted.
void interrupt_after(std::size_t n);
// utIsInterruptPending() polls since the last interrupt_after.
std::size_t interrupt_polls();

} // namespace host

#endif
