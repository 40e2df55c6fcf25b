// The compiled part of the Python module: orvane._orvane.design and .cells over the design unit.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "design.h"
#include "machine.h"
#include "mm_log.h"
#include "team.h"

namespace py = pybind11;

namespace {

// The one way an error leaves the module: an exception of the given type with the plug-in's
// message, carrying the plug-in's identifier as its `identifier` attribute.
[[noreturn]] void fail(PyObject* type, const char* id, const char* text) {
  PyObject* error = PyObject_CallFunction(type, "s", text);
  if (error && PyObject_SetAttrString(error, "identifier", py::str(id).ptr()) == 0)
    PyErr_SetObject(type, error);
  Py_XDECREF(error);
  throw py::error_already_set();
}

// ---- What the machine offers; each in one place, so a better source replaces it there -------

// The threads a design may run on: the caller's count, else the plug-in's (ORVANE_NUM_THREADS,
// OMP_NUM_THREADS, the processors the process may use); the path starts no more than its work
// can use.
int design_threads(const orvane::DesignPath& path, int n, int k, int available) {
  return available > 0 ? path.threads(n, k, available) : orvane::default_threads(path, n, k);
}

// ---- Interrupts ---------------------------------------------------------------------------

// Python runs signal handlers in its main thread only; the design asks from the caller's thread.
unsigned long main_thread = 0;

// The exception a signal handler raised during a design, raised again once the design stopped.
thread_local PyObject* pending[3] = {nullptr, nullptr, nullptr};

// The design's poll: runs the interpreter's pending signal handlers (Ctrl-C raises
// KeyboardInterrupt) and says stop when one of them raised.
bool python_interrupted() {
  if (PyThread_get_thread_ident() != main_thread) return false;
  const PyGILState_STATE held = PyGILState_Ensure();
  const bool stop = PyErr_CheckSignals() != 0;
  if (stop) PyErr_Fetch(&pending[0], &pending[1], &pending[2]);
  PyGILState_Release(held);
  return stop;
}

// ---- The arguments --------------------------------------------------------------------------

bool numeric_kind(char kind) {
  return kind == 'f' || kind == 'i' || kind == 'u' || kind == 'b';
}

// P as a float64 array of any shape and strides (no copy when it is one already).
py::array p_array(py::handle P) {
  py::array a = py::array::ensure(P);
  if (a && a.dtype().kind() != 'c' && !py::isinstance<py::array_t<double>>(a) &&
      (numeric_kind(a.dtype().kind()) || a.dtype().kind() == 'O'))
    a = py::array_t<double, py::array::forcecast>::ensure(a);
  if (!a || !py::isinstance<py::array_t<double>>(a))
    fail(PyExc_TypeError, "orvane:badP", "P must be a real, full, double matrix.");
  return a;
}

// K's value: a Python number, or the first element of an array-like of real numbers (a bool is
// no count). *empty tells an array without elements.
double k_value(py::handle K, bool* empty) {
  *empty = false;
  if (PyFloat_Check(K.ptr())) return PyFloat_AS_DOUBLE(K.ptr());
  if (PyLong_Check(K.ptr()) && !PyBool_Check(K.ptr())) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(K.ptr(), &overflow);
    if (overflow) return overflow > 0 ? HUGE_VAL : -HUGE_VAL;
    return (double)v;
  }
  py::array a = py::array::ensure(K);
  if (!a || a.dtype().kind() == 'b' || !numeric_kind(a.dtype().kind()))
    fail(PyExc_TypeError, "orvane:badK", "K must be a real, full, double scalar.");
  if (a.size() == 0) {
    *empty = true;
    return 0.0;
  }
  // The data pointer is the element at index 0 in every dimension, whatever the strides.
  return *py::array_t<double, py::array::forcecast>::ensure(a).data();
}

// K as the 32-bit count of cells: truncated toward zero; above the 32-bit range it means at
// least N cells, below it none.
int cell_count(double k) {
  if (k >= 2147483648.0) return INT_MAX;
  if (k <= -2147483649.0) return INT_MIN;
  return (int)k;
}

int thread_count(py::handle threads) {
  if (PyBool_Check(threads.ptr()) || !PyIndex_Check(threads.ptr()))
    fail(PyExc_TypeError, "orvane:badThreads", "threads must be an integer or None.");
  const py::int_ t = py::reinterpret_steal<py::int_>(PyNumber_Index(threads.ptr()));
  if (!t) throw py::error_already_set();
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(t.ptr(), &overflow);
  if (overflow < 0 || (!overflow && v < 1))
    fail(PyExc_ValueError, "orvane:badThreads", "threads must be at least 1.");
  return overflow || v > INT_MAX ? INT_MAX : (int)v;
}

// A checked call: the first two rows of P copied out column by column, N and K.
struct Call {
  std::vector<double> p;
  std::size_t used = 0; // rows copied: min(rows of P, 2)
  int n = 0, k = 0;
  orvane::Channel channel() const { return orvane::Channel{p.data(), 2, n}; }
};

// Refuses a call whose storage cannot fit in what the process can still take, before the design
// takes any of it: the design path's, a scaled copy of the channel when it needs one, the rows
// copied and the result.
void check_size(const Call& c, std::uint64_t design, int scale, double result) {
  const double need = (double)design + (scale != 0 ? 16.0 * c.n : 0.0) + 16.0 * c.n + result;
  // Reading the limits takes some hundreds of microseconds, more than a small design: a call
  // that small which still cannot be had ends in MemoryError from the allocation itself.
  if (need < 64.0 * 1024 * 1024) return;
  const orvane::MemoryLimit memory = orvane::available_memory();
  if (memory.bytes == UINT64_MAX) return;
  if (need > (double)memory.bytes) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "This call needs %.0f bytes for N = %d and K = %d, more than the %.0f bytes "
                  "that %s leaves.",
                  need, c.n, c.k, (double)memory.bytes, memory.what);
    fail(PyExc_MemoryError, "orvane:tooLarge", text);
  }
}

// The gateway's checks, in its order; `mi` says whether the call answers mi too.
Call check_call(py::handle P, py::handle K, bool mi) {
  const py::array a = p_array(P);
  bool empty = false;
  const double kd = k_value(K, &empty);
  if (empty) fail(PyExc_ValueError, "orvane:badK", "K must not be empty.");
  if (std::isnan(kd)) fail(PyExc_ValueError, "orvane:badK", "K must not be NaN.");
  if (a.ndim() != 2) fail(PyExc_ValueError, "orvane:badP", "P must be a 2-D matrix.");
  const std::size_t rows = (std::size_t)a.shape(0), cols = (std::size_t)a.shape(1);
  if (cols > INT_MAX) fail(PyExc_ValueError, "orvane:badP", "P has more than 2147483647 columns.");
  Call c;
  c.n = (int)cols;
  c.k = cell_count(kd);
  const bool designs = c.k < c.n;
  if (designs && c.k < 1) fail(PyExc_ValueError, "orvane:badK", "K must be at least 1.");
  if (rows < 2 && (designs || mi))
    fail(PyExc_ValueError, "orvane:badP", "P must have 2 rows, one for each input.");

  // Only the rows that are read, in the gateway's order, so the sum below is the gateway's too.
  check_size(c, 0, 0, 0.0);
  c.used = rows < 2 ? rows : 2;
  c.p.assign(2 * cols, 0.0);
  const char* base = static_cast<const char*>(a.data());
  const py::ssize_t s0 = a.strides(0), s1 = a.strides(1);
  double total = 0.0;
  for (std::size_t y = 0; y < cols; ++y)
    for (std::size_t r = 0; r < c.used; ++r) {
      const double v =
          *reinterpret_cast<const double*>(base + (py::ssize_t)r * s0 + (py::ssize_t)y * s1);
      if (!(v >= 0.0) || std::isinf(v))
        fail(PyExc_ValueError, "orvane:badP", "P must hold finite, nonnegative probabilities.");
      c.p[2 * y + r] = v;
      total += v;
    }
  if (!std::isfinite(2.0 * total))
    fail(PyExc_ValueError, "orvane:badP", "The entries of P are too large: their sums overflow.");
  return c;
}

// The cells of the best grouping of a checked call with K < N, the interpreter released while
// the design runs; its mi in *mi.
std::vector<int> run_design(const Call& c, py::handle threads, double result, double* mi) {
  const orvane::Channel ch = c.channel();
  const orvane::DesignPath& path = orvane::choose_path(ch, c.k);
  const int team = design_threads(path, c.n, c.k, threads.is_none() ? 0 : thread_count(threads));
  check_size(c, path.bytes(c.n, c.k), orvane::design_scale(ch), result);
  std::vector<int> cells((std::size_t)c.k + 1);
  const double L = 1.0 / mm_log(2.0);
  const orvane::Control control{python_interrupted, team};
  char failure[200];
  try {
    py::gil_scoped_release released;
    *mi = orvane::design(cells.data(), ch, c.k, path, control, L);
    return cells;
  } catch (const orvane::Interrupted& e) {
    if (pending[0]) {
      PyErr_Restore(pending[0], pending[1], pending[2]);
      pending[0] = pending[1] = pending[2] = nullptr;
      throw py::error_already_set();
    }
    fail(PyExc_KeyboardInterrupt, "orvane:interrupted", e.what());
  } catch (const std::bad_alloc&) {
    fail(PyExc_MemoryError, "orvane:outOfMemory", "Out of memory.");
  } catch (const std::system_error& e) {
    std::snprintf(failure, sizeof failure, "%s", e.what());
  } catch (const std::logic_error& e) {
    std::snprintf(failure, sizeof failure, "%s", e.what());
  }
  fail(PyExc_RuntimeError, "orvane:internal", failure);
}

// numpy.zeros, looked up once and held for the life of the process: it takes untouched pages
// from the system for a large Q.
PyObject* zeros = nullptr;

py::array_t<double> zero_matrix(int rows, int cols) {
  return py::reinterpret_borrow<py::object>(zeros)(py::make_tuple(rows, cols));
}

py::tuple design(py::handle P, py::handle K, py::handle threads) {
  const Call c = check_call(P, K, true);
  if (c.k >= c.n) {
    if (!threads.is_none()) thread_count(threads);
    check_size(c, 0, 0, 8.0 * c.n * c.n + 8.0);
    py::array_t<double> q = zero_matrix(c.n, c.n);
    double* e = q.mutable_data();
    for (int y = 0; y < c.n; ++y)
      e[(std::size_t)y * c.n + y] = 1.0;
    return py::make_tuple(q, orvane::identity_mi(c.channel(), 1.0 / mm_log(2.0)));
  }
  double mi = 0.0;
  const std::vector<int> cells = run_design(c, threads, 8.0 * c.k * c.n + 8.0, &mi);
  py::array_t<double> q = zero_matrix(c.k, c.n);
  double* e = q.mutable_data();
  for (int z = 0; z < c.k; ++z)
    for (int y = cells[z]; y < cells[z + 1]; ++y)
      e[(std::size_t)z * c.n + y] = 1.0;
  return py::make_tuple(q, mi);
}

py::array_t<std::int64_t> cells(py::handle P, py::handle K, py::handle threads) {
  const Call c = check_call(P, K, false);
  std::vector<int> b;
  if (c.k >= c.n) {
    if (!threads.is_none()) thread_count(threads);
    check_size(c, 0, 0, 8.0 * c.n + 8.0);
    for (int y = 0; y <= c.n; ++y)
      b.push_back(y);
  } else {
    double mi = 0.0;
    b = run_design(c, threads, 8.0 * c.k + 8.0, &mi);
  }
  py::array_t<std::int64_t> out(b.size());
  std::int64_t* e = out.mutable_data();
  for (std::size_t i = 0; i < b.size(); ++i)
    e[i] = b[i];
  return out;
}

// The Python forms of the gateway's allocation failures outside the design (copies, results).
template <class R, class... A> R guarded(R (*f)(A...), A... a) {
  try {
    return f(a...);
  } catch (const std::bad_alloc&) {
    fail(PyExc_MemoryError, "orvane:outOfMemory", "Out of memory.");
  }
}

} // namespace

PYBIND11_MODULE(_orvane, m) {
  m.doc() = "The compiled design of orvane; see the package orvane for its documentation.";
  main_thread =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  zeros = py::object(py::module_::import("numpy").attr("zeros")).release().ptr();
  m.def(
      "design",
      [](py::handle P, py::handle K, py::handle threads) { return guarded(design, P, K, threads); },
      py::arg("P"), py::arg("K"), py::arg("threads"));
  m.def(
      "cells",
      [](py::handle P, py::handle K, py::handle threads) { return guarded(cells, P, K, threads); },
      py::arg("P"), py::arg("K"), py::arg("threads"));
}
