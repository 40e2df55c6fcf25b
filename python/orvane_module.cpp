// The compiled part of the Python module: orvane._orvane.design, .cells, .sort and .information
// over the call layer.
// It only converts: Python's arguments into a request, the call layer's faults into exceptions,
// the cells into numpy arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>

#include "call.h"

namespace py = pybind11;

namespace {

using orvane::Fault;
const orvane::Words kWords = orvane::Words::Python;

// ---- Errors -------------------------------------------------------------------------------

// The exception a signal handler raised during a design, raised again once the design stopped.
thread_local PyObject* pending[3] = {nullptr, nullptr, nullptr};

// The one way an error leaves the module: the Python exception of the fault's kind with its
// message, carrying the fault's identifier as its `identifier` attribute. An interrupt raises
// what the signal handler raised (KeyboardInterrupt for Ctrl-C), identifier added.
[[noreturn]] void raise(const orvane::CallError& e) {
  PyObject* type = PyExc_RuntimeError;
  switch (e.kind()) {
  case orvane::FaultKind::Type:
    type = PyExc_TypeError;
    break;
  case orvane::FaultKind::Value:
    type = PyExc_ValueError;
    break;
  case orvane::FaultKind::Size:
  case orvane::FaultKind::Memory:
    type = PyExc_MemoryError;
    break;
  case orvane::FaultKind::Interrupted:
    type = PyExc_KeyboardInterrupt;
    break;
  case orvane::FaultKind::Internal:
  case orvane::FaultKind::Warning: // never raised: Python refuses what the hosts warn of
    type = PyExc_RuntimeError;
    break;
  }
  PyObject* error = nullptr;
  if (e.fault() == Fault::Interrupted && pending[0]) {
    PyErr_Restore(pending[0], pending[1], pending[2]);
    pending[0] = pending[1] = pending[2] = nullptr;
    PyObject *t, *v, *tb;
    PyErr_Fetch(&t, &v, &tb);
    PyErr_NormalizeException(&t, &v, &tb);
    if (tb) PyException_SetTraceback(v, tb);
    Py_XDECREF(t);
    Py_XDECREF(tb);
    error = v;
  } else {
    error = PyObject_CallFunction(type, "s", e.what());
  }
  if (error) {
    if (PyObject_SetAttrString(error, "identifier", py::str(e.id()).ptr()) == 0)
      PyErr_SetObject((PyObject*)Py_TYPE(error), error);
    Py_DECREF(error);
  }
  throw py::error_already_set();
}

// ---- Interrupts ---------------------------------------------------------------------------

// Python runs signal handlers in its main thread only; the design asks from the caller's thread.
// A forked child's main thread is the one that forked: after_fork_in_child reads it again.
unsigned long main_thread = 0;

// Python's own C-level handler, the one function it installs for every signal that has a handler
// in Python; null when none had one at import.
PyOS_sighandler_t python_handler = nullptr;

// Set by chained(), after Python's handler has noted the signal: a signal came since the poll
// last looked under the interpreter's lock. Lock-free, so a handler may set it on any thread.
std::atomic<int> signalled{0};

extern "C" void chained(int signal) {
  python_handler(signal);
  signalled.store(1, std::memory_order_relaxed);
}

// Puts chained() in front of Python's handler, for every signal Python handles, where it is not
// already; true when it had to for any (a handler given in Python since the last time).
bool chain_handlers() {
  bool changed = false;
  for (int signal = 1; signal < NSIG; ++signal)
    if (PyOS_getsig(signal) == python_handler && PyOS_setsig(signal, chained) != SIG_ERR)
      changed = true;
  return changed;
}

// Asks of this thread's running design (the poll's count, started again by each call).
thread_local int asks = 0;
// Every this many asks (about 20 ms of a design), the poll looks again for handlers given in
// Python since it last did, late enough that a short design pays no system call; and where
// Python's handler is not known, it takes the interpreter's lock.
const int kChainAsks = 20;

// The design's poll: runs the interpreter's pending signal handlers (Ctrl-C raises
// KeyboardInterrupt) and says stop when one of them raised. It takes the interpreter's lock only
// once a signal has come: beside busy Python threads, taking it every millisecond would stall
// the design behind them.
bool python_interrupted() {
  if (PyThread_get_thread_ident() != main_thread) return false;
  const int n = ++asks;
  bool look = n % kChainAsks == 1;
  if (python_handler) {
    // A signal whose handler was given after the last look, and that came before this one, went
    // to Python's handler alone: look once under the lock.
    if (n % kChainAsks == 0 && chain_handlers()) signalled.store(1, std::memory_order_relaxed);
    look = signalled.exchange(0, std::memory_order_relaxed) != 0;
  }
  if (!look) return false;
  const PyGILState_STATE held = PyGILState_Ensure();
  const bool stop = PyErr_CheckSignals() != 0;
  if (stop) PyErr_Fetch(&pending[0], &pending[1], &pending[2]);
  PyGILState_Release(held);
  return stop;
}

// In a forked child: its main thread is the thread that forked, and no signal of the parent's is
// pending in it (Python forgets those too).
void after_fork_in_child() {
  main_thread = PyThread_get_thread_ident();
  signalled.store(0, std::memory_order_relaxed);
}

// At import: Python's handler, found on a signal that has a handler in Python (SIGINT's
// default_int_handler, unless it was ignored when Python started), and chained() in front of it.
// Not on Windows, whose signal() cannot read a handler without setting one.
void chain_at_import() {
#if !defined(_WIN32)
  const py::module_ signal = py::module_::import("signal");
  const py::object none = signal.attr("SIG_DFL"), ignore = signal.attr("SIG_IGN");
  for (py::handle s : signal.attr("valid_signals")()) {
    const py::object handler = signal.attr("getsignal")(s);
    if (handler.is_none() || handler.equal(none) || handler.equal(ignore)) continue;
    const PyOS_sighandler_t c = PyOS_getsig(s.cast<int>());
    if (c != SIG_DFL && c != SIG_IGN && c != SIG_ERR && c != chained) {
      python_handler = c;
      break;
    }
  }
  if (python_handler) chain_handlers();
#endif
}

// ---- The arguments ------------------------------------------------------------------------

// numpy's own functions, looked up once and held for the life of the process.
PyObject* asarray = nullptr; // numpy.asarray: what a user's __array__ raises propagates
PyObject* masked = nullptr;  // numpy.ma.MaskedArray
PyObject* zeros = nullptr;   // numpy.zeros: untouched pages from the system for a large Q

py::object numpy(PyObject* f) {
  return py::reinterpret_borrow<py::object>(f);
}

// The element type of a native-order numpy dtype the call layer reads in place; false for the
// others (float16, long double, other byte orders), which numpy converts.
bool element_of(const py::dtype& d, orvane::Element* e) {
  const char kind = d.kind();
  const py::ssize_t size = d.itemsize();
  if (!(d.attr("isnative").cast<bool>())) return false;
  using orvane::Element;
  if (kind == 'b') return *e = Element::Bool, true;
  if (kind == 'f' && size == 8) return *e = Element::Float64, true;
  if (kind == 'f' && size == 4) return *e = Element::Float32, true;
  const Element ints[] = {Element::Int8, Element::Int16, Element::Int32, Element::Int64};
  const Element uints[] = {Element::UInt8, Element::UInt16, Element::UInt32, Element::UInt64};
  for (int i = 0; i < 4; ++i)
    if (size == (py::ssize_t)1 << i) {
      if (kind == 'i') return *e = ints[i], true;
      if (kind == 'u') return *e = uints[i], true;
    }
  return false;
}

// f(), with numpy's MemoryError (an array it could not make) as the call's own.
template <class F> py::object converted(F f) {
  try {
    return f();
  } catch (py::error_already_set& e) {
    if (e.matches(PyExc_MemoryError)) orvane::fail(Fault::OutOfMemory, kWords);
    throw;
  }
}

// P as the call layer reads it; `held` keeps alive whatever array the view lies in. Whatever a
// user's __array__ raises propagates as it is. A dtype the call layer does not read is converted
// by numpy: the first `rows` rows of it, no more (a sort reads them all). Not an array of
// numbers: the fault `kind_fault`.
orvane::Matrix p_matrix(py::handle P, py::object* held, std::size_t rows_read = 2,
                        Fault kind_fault = Fault::PClass) {
  if (PyObject_IsInstance(P.ptr(), masked) == 1) orvane::fail(Fault::PMasked, kWords);
  *held = converted([&] { return numpy(asarray)(P); });
  py::array a = py::reinterpret_borrow<py::array>(*held);
  const char kind = a.dtype().kind();
  if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f') orvane::fail(kind_fault, kWords);
  const std::size_t dims = (std::size_t)a.ndim();
  const std::size_t rows = dims >= 1 ? (std::size_t)a.shape(0) : 1;
  const std::size_t cols = dims >= 2 ? (std::size_t)a.shape(1) : 0;
  orvane::Element type = orvane::Element::Float64;
  if (dims == 2 && !element_of(a.dtype(), &type)) {
    const py::ssize_t read = (py::ssize_t)(rows_read < rows ? rows_read : rows);
    *held = converted([&] { return a[py::slice(0, read, 1)].attr("astype")("float64"); });
    a = py::reinterpret_borrow<py::array>(*held);
  }
  if (dims != 2) return orvane::Matrix{nullptr, type, 0, 0, dims, rows, cols};
  return orvane::Matrix{
      a.data(), type, (std::ptrdiff_t)a.strides(0), (std::ptrdiff_t)a.strides(1), dims, rows, cols};
}

// The prior as two doubles in *values, or null for None: a sequence of two real numbers.
const double* prior_values(py::handle prior, double* values) {
  if (prior.is_none()) return nullptr;
  py::array a;
  try {
    a = numpy(asarray)(prior);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_TypeError)) throw;
    orvane::fail(Fault::PriorClass, kWords); // a ragged sequence, say
  }
  const char kind = a.dtype().kind();
  if ((kind != 'i' && kind != 'u' && kind != 'f') || a.ndim() != 1 || a.shape(0) != 2)
    orvane::fail(Fault::PriorClass, kWords);
  const py::array_t<double> d = a.attr("astype")("float64");
  values[0] = d.at(0);
  values[1] = d.at(1);
  return values;
}

PyObject* ndarray = nullptr;  // numpy.ndarray
PyObject* floating = nullptr; // numpy.floating

// K's value: a whole number (a bool is no count), or a float, whose wholeness the call layer
// checks; a 0-d array counts as its element, any other array as no number.
double k_value(py::handle K) {
  if (PyObject_IsInstance(K.ptr(), ndarray) == 1) {
    const py::array a = py::reinterpret_borrow<py::array>(K);
    if (a.ndim() != 0) orvane::fail(Fault::KClass, kWords);
    return k_value(a.attr("item")());
  }
  if (PyBool_Check(K.ptr())) orvane::fail(Fault::KClass, kWords);
  if (PyFloat_Check(K.ptr())) return PyFloat_AS_DOUBLE(K.ptr());
  if (PyIndex_Check(K.ptr())) {
    const py::int_ v = py::reinterpret_steal<py::int_>(PyNumber_Index(K.ptr()));
    if (!v) throw py::error_already_set();
    int overflow = 0;
    const long long x = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
    return overflow ? (overflow > 0 ? HUGE_VAL : -HUGE_VAL) : (double)x;
  }
  if (PyObject_IsInstance(K.ptr(), floating) == 1) return K.cast<double>();
  orvane::fail(Fault::KClass, kWords);
}

int thread_count(py::handle threads) {
  if (threads.is_none()) return 0;
  if (PyBool_Check(threads.ptr()) || !PyIndex_Check(threads.ptr()))
    orvane::fail(Fault::ThreadsClass, kWords);
  const py::int_ t = py::reinterpret_steal<py::int_>(PyNumber_Index(threads.ptr()));
  if (!t) throw py::error_already_set();
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(t.ptr(), &overflow);
  if (overflow < 0 || (!overflow && v < 1)) orvane::fail(Fault::ThreadsBelowOne, kWords);
  return overflow || v > INT_MAX ? INT_MAX : (int)v;
}

// The request of a design of P (its K and threads for the caller to set, in that order, after
// P's checks) with a prior (None: none; its two values kept in prior_given).
orvane::Request request_of(py::handle P, py::handle prior, double* prior_given,
                           orvane::Answer answer, py::object* held) {
  orvane::Request request{};
  request.P = p_matrix(P, held);
  request.prior = prior_values(prior, prior_given);
  request.k_whole = true;
  request.rows = 2;
  request.mi = answer != orvane::Answer::Cells;
  request.answer = answer;
  request.copies = 1;
  request.interrupted = python_interrupted;
  request.words = kWords;
  return request;
}

// Q of a call's cells: K x N float64, C order.
py::array_t<double> quantizer(const orvane::Call& c) {
  const int k = c.k(), n = c.n();
  py::array_t<double> q = numpy(zeros)(py::make_tuple(k, n));
  double* e = q.mutable_data();
  const int* cells = c.cells();
  for (int z = 0; z < k; ++z)
    for (int y = cells[z]; y < cells[z + 1]; ++y)
      e[(std::size_t)z * n + y] = 1.0;
  return q;
}

// A design call's start: what a handler raised during an earlier call that ended otherwise is no
// longer this one's, and the poll counts its asks afresh.
void begin_call() {
  for (PyObject*& e : pending)
    Py_CLEAR(e);
  asks = 0;
}

// The designed cells of a call, the interpreter released while the design runs; mi in *mi.
template <class Layout>
auto run(py::handle P, py::handle K, py::handle threads, py::handle prior, orvane::Answer answer,
         Layout layout) {
  try {
    py::object held;
    double prior_given[2];
    orvane::Request request = request_of(P, prior, prior_given, answer, &held);
    request.k = k_value(K);
    request.threads = thread_count(threads);
    begin_call();
    orvane::Call call(request);
    double mi = 0.0;
    {
      py::gil_scoped_release released;
      mi = call.run();
    }
    return layout(call, mi);
  } catch (const orvane::CallError& e) {
    raise(e);
  }
}

py::tuple design(py::handle P, py::handle K, py::handle threads, py::handle prior) {
  return run(P, K, threads, prior, orvane::Answer::Quantizer,
             [](const orvane::Call& c, double mi) { return py::make_tuple(quantizer(c), mi); });
}

// A sequence that is no text: a list, a tuple, an array's first axis.
bool sequence(py::handle x) {
  return PySequence_Check(x.ptr()) && !PyUnicode_Check(x.ptr()) && !PyBytes_Check(x.ptr());
}

py::list design_many(py::handle channels, py::handle K, py::handle threads) {
  try {
    if (!sequence(channels)) orvane::fail(Fault::BatchClass, kWords);
    const py::sequence all = py::reinterpret_borrow<py::sequence>(channels);
    const std::size_t count = (std::size_t)py::len(all);
    // K: one whole number for all, or one for each channel (a 0-d array is one number).
    const bool each = sequence(K) && !(PyObject_IsInstance(K.ptr(), ndarray) == 1 &&
                                       py::reinterpret_borrow<py::array>(K).ndim() == 0);
    if (each && (std::size_t)py::len(K) != count) orvane::fail(Fault::BatchCounts, kWords, count);
    const int team = thread_count(threads);
    std::vector<py::object> held(count);
    orvane::Block<orvane::Request> requests(count);
    const double one_k = each ? 0.0 : k_value(K);
    for (std::size_t i = 0; i < count; ++i) {
      try {
        requests[i] = request_of(all[i], py::none(), nullptr, orvane::Answer::Quantizer, &held[i]);
        requests[i].k = each ? k_value(py::reinterpret_borrow<py::sequence>(K)[i]) : one_k;
      } catch (const orvane::CallError& e) {
        orvane::fail_in(e, i, kWords);
      }
    }
    begin_call();
    orvane::Batch batch(requests.get(), count, team);
    std::vector<double> mis(count);
    {
      py::gil_scoped_release released;
      batch.run(mis.data());
    }
    py::list out;
    for (std::size_t i = 0; i < count; ++i)
      out.append(py::make_tuple(quantizer(batch.call(i)), mis[i]));
    return out;
  } catch (const orvane::CallError& e) {
    raise(e);
  }
}

py::array_t<std::int64_t> cells(py::handle P, py::handle K, py::handle threads, py::handle prior) {
  return run(P, K, threads, prior, orvane::Answer::Cells, [](const orvane::Call& c, double) {
    py::array_t<std::int64_t> out((py::ssize_t)c.k() + 1);
    std::int64_t* e = out.mutable_data();
    for (int z = 0; z <= c.k(); ++z)
      e[z] = c.cells()[z];
    return out;
  });
}

// The curve: mi_k as float64 (mi_k[k - 1] for k cells) and, when asked, each count's boundaries.
py::object curve(py::handle P, py::handle K, py::handle threads, py::handle prior,
                 bool with_cells) {
  const orvane::Answer answer = with_cells ? orvane::Answer::CurveCells : orvane::Answer::Curve;
  return run(P, K, threads, prior, answer, [with_cells](const orvane::Call& c, double) {
    const int kmax = c.k(), n = c.n();
    py::array_t<double> values((py::ssize_t)kmax);
    for (int k = 0; k < kmax; ++k)
      values.mutable_data()[k] = c.values()[k];
    if (!with_cells) return py::object(values);
    py::list all;
    orvane::Block<int> b((std::size_t)kmax + (std::size_t)n + 2);
    for (int k = 1; k <= kmax; ++k) {
      c.curve_cells(b.get(), k);
      const int count = k < n ? k : n;
      py::array_t<std::int64_t> one((py::ssize_t)count + 1);
      for (int z = 0; z <= count; ++z)
        one.mutable_data()[z] = b[(std::size_t)z];
      all.append(one);
    }
    return py::object(py::make_tuple(values, all));
  });
}

// Ps and order: P's columns in likelihood-ratio order, as float64 with every row, and the order;
// the interpreter released while the sort runs and lays out Ps.
py::tuple sort(py::handle P) {
  try {
    py::object held;
    orvane::SortRequest request{};
    request.P = p_matrix(P, &held, SIZE_MAX, Fault::SortPClass);
    request.copies = 1;
    request.words = kWords;
    orvane::SortCall call(request);
    const int n = call.n();
    py::array_t<double> ps = converted(
        [&] { return numpy(zeros)(py::make_tuple((py::ssize_t)call.rows(), n), "float64", "F"); });
    double* dest = ps.mutable_data();
    {
      py::gil_scoped_release released;
      call.run();
      call.sorted(dest);
    }
    py::array_t<std::int64_t> order(n);
    std::int64_t* o = order.mutable_data();
    for (int c = 0; c < n; ++c)
      o[c] = call.order()[c];
    return py::make_tuple(ps, order);
  } catch (const orvane::CallError& e) {
    raise(e);
  }
}

// I(X;Z) of the grouping with boundaries `cells` for the prior (None: equally likely).
double information(py::handle P, py::handle cells, py::handle prior) {
  try {
    py::object held, held_cells;
    double prior_given[2];
    orvane::InformationRequest request{};
    request.P = p_matrix(P, &held);
    held_cells = converted([&] { return numpy(asarray)(cells); });
    py::array b = py::reinterpret_borrow<py::array>(held_cells);
    const char kind = b.dtype().kind();
    if (kind != 'i' && kind != 'u' && kind != 'f') orvane::fail(Fault::GroupingClass, kWords);
    orvane::Element type = orvane::Element::Float64;
    if (!element_of(b.dtype(), &type)) {
      held_cells = converted([&] { return b.attr("astype")("float64"); });
      b = py::reinterpret_borrow<py::array>(held_cells);
    }
    const std::size_t count = b.ndim() == 1 ? (std::size_t)b.shape(0) : 0;
    request.grouping = orvane::Matrix{
        b.data(), type, 0, b.ndim() == 1 ? (std::ptrdiff_t)b.strides(0) : 0, (std::size_t)b.ndim(),
        1,        count};
    request.form = orvane::Form::Boundaries;
    request.base = 0;
    request.rows = 2;
    request.prior = prior_values(prior, prior_given);
    request.words = kWords;
    const orvane::InformationCall call(request);
    py::gil_scoped_release released;
    return call.run();
  } catch (const orvane::CallError& e) {
    raise(e);
  }
}

} // namespace

PYBIND11_MODULE(_orvane, m) {
  m.doc() = "The compiled design of orvane; see the package orvane for its documentation.";
  main_thread =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  chain_at_import();
  const py::module_ os = py::module_::import("os");
  if (py::hasattr(os, "register_at_fork")) // not on Windows, which has no fork
    os.attr("register_at_fork")(py::arg("after_in_child") = py::cpp_function(after_fork_in_child));
  const py::module_ np = py::module_::import("numpy");
  auto keep = [](py::object o) { return o.release().ptr(); };
  asarray = keep(np.attr("asarray"));
  masked = keep(np.attr("ma").attr("MaskedArray"));
  zeros = keep(np.attr("zeros"));
  ndarray = keep(np.attr("ndarray"));
  floating = keep(np.attr("floating"));
  m.def("design", design, py::arg("P"), py::arg("K"), py::arg("threads"), py::arg("prior"));
  m.def("cells", cells, py::arg("P"), py::arg("K"), py::arg("threads"), py::arg("prior"));
  m.def("design_many", design_many, py::arg("channels"), py::arg("K"), py::arg("threads"));
  m.def("curve", curve, py::arg("P"), py::arg("Kmax"), py::arg("threads"), py::arg("prior"),
        py::arg("cells"));
  m.def("sort", sort, py::arg("P"));
  m.def("information", information, py::arg("P"), py::arg("cells"), py::arg("prior"));
}
