// Allocation faults: every host allocation of a call, made to fail in turn, ends in a clear error.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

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

// A rows x cols source of distinct values, odd ones repeated, for the operations below.
Matrix* src(int rows, int cols) {
  Matrix* m = matrix("S", rows, cols);
  for (int i = 0; i < rows * cols; ++i)
    m->data[i] = (i * 7) % 11;
  return m;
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
