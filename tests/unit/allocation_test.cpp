// Allocation faults: every host allocation of a call, made to fail in turn, ends in a clear error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "channels.h"
#include "design.h"
#include "gateway.h"
#include "host.h"
#include "mmatrix.h"

namespace {

using V = std::vector<double>;

// The library's two messages for storage it could not get: a record header, element storage.
const std::regex kHeader("Error in matrix\\(\\)\n");
const std::regex kConsole("matrix\\(\\): matrix .* failed to malloc\\.\n");
const std::regex kStorage(
    "[a-z_]+(\\(\\))?: matrix .* failed to allocate [0-9]+x[0-9]+ doubles \\([0-9]+ bytes\\)\n");

// Runs one host call once to count its allocations, then once with each of them failing: every
// failure must end the call at once with one of the allocation messages, and the host must be
// none the worse. Returns the number of allocations.
std::size_t walk(const std::function<host::Result()>& call) {
  host::fail_allocation(0);
  EXPECT_TRUE(call().ok);
  const std::size_t total = host::allocations();
  for (std::size_t n = 1; n <= total; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
    host::fail_allocation(n);
    const host::Result r = call();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.id, "");
    if (std::regex_match(r.text, kHeader))
      EXPECT_TRUE(std::regex_match(r.console, kConsole)) << r.console;
    else
      EXPECT_TRUE(std::regex_match(r.text, kStorage)) << r.text;
    EXPECT_EQ(host::allocations(), n); // nothing after the failure ran
    EXPECT_EQ(host::live_blocks(), 0u);
  }
  host::fail_allocation(0);
  EXPECT_TRUE(call().ok);
  return total;
}

// f run as one host call of its own, outside the gateway.
host::Result in_call(const std::function<void()>& f) {
  host::Result r;
  {
    host::CallScope call;
    try {
      f();
      r.ok = true;
    } catch (const host::Error& e) {
      r.id = e.id;
      r.text = e.text;
    }
  }
  r.console = host::take_console();
  return r;
}

TEST(Allocation, EveryFailureOfAGatewayCallEndsInAClearError) {
  host::Array p = host::make_double(2, 5, {.3, .1, .2, .1, .1, .2, .1, .2, .3, .4});
  host::Array design = host::make_double(1, 1, {3}), identity = host::make_double(1, 1, {9});
  struct Row {
    const char* what;
    int nlhs;
    const mxArray* k;
  } rows[] = {{"design, both results", 2, design.get()},
              {"design, no result requested", 0, design.get()},
              {"identity answer", 2, identity.get()}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The design's storage comes from the system allocator, not the host's (the walk over every
    // C++ allocation covers it); what the host's allocator is asked for must still fail cleanly.
    const std::size_t n = walk([&] { return host::call(row.nlhs, {p.get(), row.k}); });
    EXPECT_EQ(n, 0u);
    ::testing::Test::RecordProperty(row.what, (int)n);
  }
}

// The same shape and bits in two arrays, a cell array's elements alike.
bool same_arrays(const mxArray* a, const mxArray* b) {
  if (!a || !b) return a == b;
  if (mxGetM(a) != mxGetM(b) || mxGetN(a) != mxGetN(b) || mxIsCell(a) != mxIsCell(b)) return false;
  if (mxIsCell(a)) {
    for (std::size_t i = 0; i < mxGetNumberOfElements(a); ++i)
      if (!same_arrays(host::element(a, i), host::element(b, i))) return false;
    return true;
  }
  const std::vector<double> x = host::values(a), y = host::values(b);
  return x.size() == y.size() &&
         (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
}

// The same bits in every result slot of two calls.
bool same_results(const host::Result& a, const host::Result& b) {
  if (a.out.size() != b.out.size()) return false;
  for (std::size_t i = 0; i < a.out.size(); ++i)
    if (!same_arrays(a.out[i].get(), b.out[i].get())) return false;
  return true;
}

// Every C++ allocation of a call made to fail in turn: the call must end in orvane:outOfMemory,
// or answer exactly as without the fault (a thread that could not start leaves a smaller team),
// with no host block left. Returns {allocations, answers despite the fault}.
std::pair<std::size_t, std::size_t> walk_new(const std::function<host::Result()>& call,
                                             const char* id, const char* text) {
  host::fail_new(0);
  const host::Result want = call();
  EXPECT_TRUE(want.ok) << want.text;
  const std::size_t total = host::news();
  std::size_t answered = 0;
  for (std::size_t n = 1; n <= total; ++n) {
    SCOPED_TRACE("operator new " + std::to_string(n) + " of " + std::to_string(total));
    host::fail_new(n);
    const host::Result r = call();
    EXPECT_GE(host::news(), n);
    if (r.ok) {
      ++answered;
      EXPECT_TRUE(same_results(r, want));
    } else {
      EXPECT_EQ(r.id, id);
      EXPECT_EQ(r.text, text);
    }
    EXPECT_EQ(host::live_blocks(), 0u);
  }
  host::fail_new(0);
  return {total, answered};
}

// The design unit on its own, threads forced, as a gateway of the stand-in host.
struct DesignCall {
  static const int n = 600, k = 6, threads = 4;
  std::vector<double> p = channels::awgn(n);
  const orvane::DesignPath* path;
};
DesignCall* design_call = nullptr;

void design_gateway(int, mxArray* plhs[], int, const mxArray*[]) {
  DesignCall& d = *design_call;
  bool out_of_memory = false;
  int cells[DesignCall::k + 1];
  double mi = 0.0;
  try {
    mi = orvane::design(cells, orvane::Channel{d.p.data(), 2, d.n}, d.k, *d.path,
                        orvane::Control{nullptr, d.threads});
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  if (out_of_memory) mexErrMsgIdAndTxt("test:outOfMemory", "Out of memory.");
  plhs[0] = mxCreateDoubleMatrix(1, DesignCall::k + 2, mxREAL);
  for (int z = 0; z <= DesignCall::k; ++z)
    mxGetPr(plhs[0])[z] = cells[z];
  mxGetPr(plhs[0])[DesignCall::k + 1] = mi;
}

TEST(Allocation, EveryCppAllocationOfADesignOnThreadsEndsInAClearErrorOrTheSameAnswer) {
  // The design unit with its thread count forced, on each path: every thread start is walked.
  for (const orvane::DesignPath* path : {&orvane::table_path, &orvane::monotone_path}) {
    SCOPED_TRACE(path->name);
    DesignCall d;
    d.path = path;
    design_call = &d;
    const auto unit = walk_new([] { return host::call(&design_gateway, 1, {}); },
                               "test:outOfMemory", "Out of memory.");
    EXPECT_GE(unit.first, (std::size_t)DesignCall::threads - 1);
    EXPECT_GE(unit.second, (std::size_t)DesignCall::threads - 1); // each thread start refused
    ::testing::Test::RecordProperty(std::string(path->name) + ": operator new calls",
                                    (int)unit.first);
    std::printf("operator new calls walked on the %s path: %zu on %d threads (%zu answered on a "
                "smaller team)\n",
                path->name, unit.first, DesignCall::threads, unit.second);
    design_call = nullptr;
  }

  // The gateway at sizes that start threads on a machine of more than one processor, on a
  // channel in likelihood-ratio order and on one that is not.
  setenv("ORVANE_NUM_THREADS", "4", 1);
  const int n = 2000;
  std::vector<double> shuffled = channels::awgn(n);
  for (int y = 0; y + 3 < n; y += 4)
    std::swap(shuffled[2 * y], shuffled[2 * y + 6]);
  for (const std::vector<double>& p : {channels::awgn(n), shuffled}) {
    host::Array P = host::make_double(2, n, p), k = host::make_double(1, 1, {8});
    const auto gateway = walk_new(
        [&] {
          return host::call(2, {P.get(), k.get()});
        },
        "orvane:outOfMemory", "Out of memory.");
    ::testing::Test::RecordProperty("gateway: operator new calls", (int)gateway.first);
    std::printf("operator new calls walked in the gateway: %zu (%zu answered)\n", gateway.first,
                gateway.second);
  }
  unsetenv("ORVANE_NUM_THREADS");
}

TEST(Allocation, EveryCppAllocationOfABatchEndsInAClearErrorOrTheSameAnswer) {
  // Channels in order and out of it, one of them with a fault of its own, on a team of four.
  setenv("ORVANE_NUM_THREADS", "4", 1);
  std::vector<double> shuffled = channels::awgn(300);
  for (int y = 0; y + 3 < 300; y += 4)
    std::swap(shuffled[2 * y], shuffled[2 * y + 6]);
  std::vector<host::Array> channels_;
  for (const std::vector<double>& p : {channels::awgn(400), shuffled, channels::awgn(60)})
    channels_.push_back(host::make_double(2, (int)p.size() / 2, p));
  host::Array Ps = host::make_cell(1, 3, std::move(channels_)), K = host::make_double(1, 1, {6});
  const auto walked = walk_new(
      [&] {
        return host::call(&gateway::orvane_batch, 2, {Ps.get(), K.get()});
      },
      "orvane:outOfMemory", "Out of memory.");
  std::printf("operator new calls walked in a batch: %zu (%zu answered)\n", walked.first,
              walked.second);
  unsetenv("ORVANE_NUM_THREADS");
}

TEST(Allocation, EveryCppAllocationOfACurveEndsInAClearErrorOrTheSameAnswer) {
  // Both layered paths on a team of four, every count's cells asked for, and the values' team.
  setenv("ORVANE_NUM_THREADS", "4", 1);
  std::vector<double> shuffled = channels::awgn(300);
  for (int y = 0; y + 3 < 300; y += 4)
    std::swap(shuffled[2 * y], shuffled[2 * y + 6]);
  for (const std::vector<double>& p : {channels::awgn(2000), shuffled}) {
    host::Array P = host::make_double(2, (int)p.size() / 2, p), K = host::make_double(1, 1, {9});
    const auto walked = walk_new(
        [&] {
          return host::call(&gateway::orvane_curve, 2, {P.get(), K.get()});
        },
        "orvane:outOfMemory", "Out of memory.");
    std::printf("operator new calls walked in a curve: %zu (%zu answered)\n", walked.first,
                walked.second);
  }
  unsetenv("ORVANE_NUM_THREADS");
}

TEST(Allocation, EveryCppAllocationOfAPenaltyDesignEndsInAClearErrorOrTheSameAnswer) {
  // Large enough for the coarse channel and several chunks of the queue; one thread, so every
  // refused allocation ends the design.
  static const int n = 40000, k = 20;
  static const std::vector<double> p = channels::awgn(n);
  const auto unit = walk_new(
      [] {
        return host::call(
            [](int, mxArray* plhs[], int, const mxArray*[]) {
              bool out_of_memory = false;
              int cells[k + 1];
              try {
                orvane::design(cells, orvane::Channel{p.data(), 2, n}, k, orvane::penalty_path,
                               orvane::Control{nullptr, 1});
              } catch (const std::bad_alloc&) {
                out_of_memory = true;
              }
              if (out_of_memory) mexErrMsgIdAndTxt("test:outOfMemory", "Out of memory.");
              plhs[0] = mxCreateDoubleMatrix(1, k + 1, mxREAL);
              for (int z = 0; z <= k; ++z)
                mxGetPr(plhs[0])[z] = cells[z];
            },
            1, {});
      },
      "test:outOfMemory", "Out of memory.");
  EXPECT_GE(unit.first, 6u);
  EXPECT_EQ(unit.second, 0u);
  ::testing::Test::RecordProperty("penalty: operator new calls", (int)unit.first);
}

// A rows x cols source of distinct values, odd ones repeated, for the operations below.
Matrix* src(int rows, int cols) {
  Matrix* m = matrix("S", rows, cols);
  for (int i = 0; i < rows * cols; ++i)
    m->data[i] = (i * 7) % 11;
  return m;
}

TEST(Allocation, EveryCppAllocationOfASortOrAnInformationEndsInAClearErrorOrTheSameAnswer) {
  // Ties whose quotients round alike, so that runs are settled by a stable sort too.
  std::vector<double> p;
  for (int y = 0; y < 300; ++y) {
    p.push_back(1.0);
    p.push_back(3.0 + (y % 7) * std::ldexp(1.0, -51));
  }
  host::Array dense = host::make_double(2, 300, p), sparse = host::make_sparse(2, 300, p);
  for (const host::Array* P : {&dense, &sparse})
    walk_new([&] { return host::call(&gateway::orvane_sort, 2, {P->get()}); }, "orvane:outOfMemory",
             "Out of memory.");
  const std::vector<double> w = channels::awgn(300);
  host::Array W = host::make_double(2, 300, w), K = host::make_double(1, 1, {5});
  const host::Result q = host::call(&gateway::orvane, 1, {W.get(), K.get()});
  const host::Result c = host::call(&gateway::orvane_cells, 1, {W.get(), K.get()});
  host::Array prior = host::make_double(1, 2, {0.2, 0.8});
  for (const host::Result* g : {&q, &c})
    walk_new(
        [&] {
          return host::call(&gateway::orvane_info, 1, {W.get(), g->out[0].get(), prior.get()});
        },
        "orvane:outOfMemory", "Out of memory.");
}

TEST(Allocation, EveryFailureOfALibraryOperationEndsInAClearError) {
  host::Array a = host::make_double(3, 5, V(15, 0.5));
  // One row per operation that takes storage; each makes its own records.
  struct Row {
    const char* what;
    std::function<void()> f;
  } rows[] = {
      {"matrix", [] { matrix("A", 3, 5); }},
      {"matrix, placeholder", [] { matrix("A", 0, 0); }},
      {"matrix, initializer", [] { matrix("*m:A", 2, 2, 1.0, 2.0, 3.0, 4.0); }},
      {"matlab_to_matrix", [&] { matlab_to_matrix(a.get()); }},
      {"matrix_init_ptr", [] { matrix_init_ptr(matrix("A", 2, 2), 5, 3); }},
      {"matrix_resize", [] { matrix_resize(matrix("A", 0, 0), 1, 4); }},
      {"matrix_size_dest", [] { matrix_size_dest(matrix("A", 4, 1), 1, 4); }},
      {"matrix_copy", [] { matrix_copy(matrix("D", 0, 0), src(3, 5)); }},
      {"matrix_reindex", [] { matrix_reindex(matrix("D", 0, 0), src(3, 5), 1, 3, 0, 1); }},
      {"matrix_reindex in place",
       [] {
         Matrix* a = src(3, 5);
         matrix_reindex(a, a, 1, 3, 0, 1);
       }},
      {"matrix_repmat", [] { matrix_repmat(matrix("D", 2, 2), src(3, 5), 2, 3); }},
      {"matrix_repmat in place",
       [] {
         Matrix* a = src(3, 5);
         matrix_repmat(a, a, 2, 1);
       }},
      {"matrix_op with a scalar", [] { matrix_op(matrix("D", 0, 0), src(3, 5), "s*", 2.0); }},
      {"matrix_op with a matrix", [] { matrix_op(matrix("D", 1, 1), src(3, 5), "+", src(3, 5)); }},
      {"matrix_int", [] { matrix_int("fix", src(3, 5), matrix("D", 0, 0)); }},
      {"matrix_add", [] { matrix_add(matrix("D", 0, 0), src(3, 5), src(3, 5)); }},
      {"matrix_min", [] { matrix_min(matrix("D", 0, 0), src(3, 5), 1); }},
      {"matrix_max in place",
       [] {
         Matrix* a = src(3, 5);
         matrix_max(a, a, 2);
       }},
      {"matrix_sum in place",
       [] {
         Matrix* a = src(5, 3);
         matrix_sum(a, a, 1);
       }},
      {"matrix_sort", [] { matrix_sort(matrix("D", 0, 0), src(3, 5)); }},
      {"matrix_labsort", [] { matrix_labsort(matrix("D", 0, 0), src(3, 5)); }},
      {"matrix_labsort in place",
       [] {
         Matrix* a = src(5, 3);
         matrix_labsort(a, a);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::size_t n = walk([&] { return in_call(row.f); });
    EXPECT_GE(n, 1u);
    ::testing::Test::RecordProperty(row.what, (int)n);
  }
}

} // namespace
