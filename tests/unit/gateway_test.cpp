// Tests of the MEX functions through the stand-in host: the shared table of cases in-process,
// the warning of rows not read, and orvane_sort and orvane_info as a host passes their arguments.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "channels.h"
#include "gateway.h"
#include "gateway_cases.h"
#include "host.h"
#include "reference.h"

namespace {

// Results, slots, errors and the early answer: the same table the loaders run through a MEX file.
TEST(Gateway, SharedCases) {
  // The check returns an empty string when the outcome matches the case, and otherwise its text
  // appears in the failure. The block count is read after each case, so a leak is reported under
  // the name of the case that caused it.
  for (const cases::Case& c : cases::gateway_cases()) {
    SCOPED_TRACE(c.name);
    const cases::Outcome got = cases::run(&mexFunction, c);
    EXPECT_EQ(cases::check(c, got), "");
    EXPECT_EQ(host::live_blocks(), 0u);
  }
}

TEST(Gateway, DesignsAsTheStraightforwardDesignDoes) {
  // Mirror-symmetric channels, whose two best groupings tie exactly, on as many threads as the
  // machine offers: the same Qstar and the same mi as the straightforward design, bit for bit.
  using V = std::vector<double>;
  // Dividing by the logarithm of 2 turns logarithms into base 2, so the information is in bits.
  const double L = 1.0 / mm_log(2.0);
  for (int n : {1000, 1500}) {
    for (int k : {8, 31}) {
      SCOPED_TRACE("n " + std::to_string(n) + " k " + std::to_string(k));
      const V p = channels::awgn(n);
      const reference::Design want = reference::design<reference::MmLog>(p.data(), 2, n, k, L);
      // The expected quantizer is K x N, stored column by column: output y owns the K entries from
      // y * k, and row z is set when y lies in astar[z] up to but not including astar[z + 1]. With
      // k = 8, output 3 in cell 0 sets q[24].
      V q((std::size_t)k * n, 0.0);
      for (int z = 0; z < k; ++z)
        for (int y = want.astar[z]; y < want.astar[z + 1]; ++y)
          q[(std::size_t)y * k + z] = 1.0;
      host::Array P = host::make_double(2, n, p), K = host::make_double(1, 1, {(double)k});
      host::Result r = host::call(2, {P.get(), K.get()});
      // Must stop the test here, because the lines below read results that a refused call need not
      // have.
      ASSERT_TRUE(r.ok) << r.text;
      EXPECT_EQ(host::values(r.out[0].get()), q);
      EXPECT_EQ(host::values(r.out[1].get()), V{want.mi});
    }
  }
}

TEST(Gateway, TooLargeForTheMachineEndsBeforeAnythingIsAllocated) {
  // 2^20 outputs in 2^19 cells, or one cell each: the quantizer alone takes terabytes, whatever
  // the layout of the design, from a P of 16 MB.
  const int n = 1 << 20;
  host::Array p = host::make_double(2, n, std::vector<double>(2 * (std::size_t)n, 0.5 / n));
  // Which limit is the tightest depends on the machine running the test, so the pattern accepts
  // each of the five and leaves both byte counts open. N and K are fixed, and must be printed as
  // whole numbers.
  const std::regex text(
      "This call needs [0-9]+ bytes for N = 1048576 and K = (524288|1048576), more than the [0-9]+ "
      "bytes that (the system's available memory|the machine's physical memory|the control "
      "group's memory limit|the address-space limit \\(RLIMIT_AS\\)|the data-segment limit "
      "\\(RLIMIT_DATA\\)) leaves\\.");
  // At K = 524288 the quantizer has 2^39 doubles, which is 2^42 bytes; the identity case doubles
  // that.
  for (double k : {n / 2.0, (double)n}) { // a design, and the identity answer
    SCOPED_TRACE(k);
    host::Array kr = host::make_double(1, 1, {k});
    host::fail_allocation(0);
    host::Result r = host::call(2, {p.get(), kr.get()});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.id, "orvane:tooLarge");
    EXPECT_TRUE(std::regex_match(r.text, text)) << r.text;
    // A count of zero shows that the refusal came from computing the size, not from an allocation
    // that was tried and failed.
    EXPECT_EQ(host::allocations(), 0u);
  }
}

using V = std::vector<double>;

TEST(Gateway, WarnsOfRowsItDoesNotReadAndNamesTheTranspose) {
  // Values are stored column by column, so each third number belongs to row 3. The 9s there are
  // far from the other weights and would change the result if they were read.
  const V four = {0.4, 0.1, 9, 0.3, 0.2, 9, 0.2, 0.3, 9, 0.1, 0.4, 9};
  host::Array P3 = host::make_double(3, 4, four), P32 = host::make_double(3, 2, V(6, 0.5));
  host::Array P2 = host::make_double(2, 2, V(4, 0.5)), K = host::make_double(1, 1, {2});
  for (host::Gateway g : {&gateway::orvane, &gateway::orvane_cells}) {
    host::Result r = host::call(g, 1, {P3.get(), K.get()});
    ASSERT_TRUE(r.ok) << r.text;
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].id, "orvane:extraRows");
    EXPECT_EQ(r.warnings[0].text, "P has 3 rows, of which only the first two are read: the channel "
                                  "is 2 x N, P(1,:) for the input 0 and P(2,:) for 1.");
    // Three rows and two columns suggest a channel passed with its inputs as columns, so the same
    // single warning must also carry the hint to transpose.
    r = host::call(g, 1, {P32.get(), K.get()});
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].text.find("P has 2 columns: if they are the inputs, pass P.' instead."),
              std::string::npos);
    // Two columns alone are no reason to warn: with exactly two rows nothing goes unread.
    EXPECT_TRUE(host::call(g, 1, {P2.get(), K.get()}).warnings.empty());
    // A refused call warns of nothing.
    host::Array bad = host::make_double(3, 2, {0.5, -1, 0, 0.5, 0.5, 0});
    // This matrix has three rows as well as a negative entry in row 2, so a gateway that warned
    // before validating would leave a warning behind.
    r = host::call(g, 1, {bad.get(), K.get()});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.warnings.empty());
  }
  // Boundaries are 1-based and end at N + 1: for four outputs, 1, 3, 5 means the cells {1, 2} and
  // {3, 4}.
  host::Array cells = host::make_double(1, 3, {1, 3, 5});
  host::Result r = host::call(&gateway::orvane_info, 1, {P3.get(), cells.get()});
  ASSERT_TRUE(r.ok) << r.text;
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].id, "orvane:extraRows");
}

// orvane_sort: every class a host passes, full and sparse, into full doubles; the slots.
TEST(Gateway, SortReadsEveryClassAndAnswersFullDoubles) {
  // 3 x 6, the fixture of orvane_sort.m's tests but for its last two outputs.
  const V p = {0, 0, 1, 1, 2, 2, 2, 1, 3, 0, 5, 4, 3, 0, 5, 1, 2, 6};
  // Columns are ordered by the share of row 1 in the sum of the first two rows: column 4 has 0 /
  // 5, columns 2 and 6 both 1 / 3, column 3 has 2 / 3 and column 5 has 3 / 3. The tied columns
  // keep their input order, and column 1, whose sum is zero, goes last.
  const V order = {4, 2, 6, 3, 5, 1}; // 1-based
  V want;
  // Whole columns move, so the third row, which plays no part in the order, must travel with the
  // first two.
  for (double c : order)
    for (int r = 0; r < 3; ++r)
      want.push_back(p[(std::size_t)(c - 1) * 3 + r]);
  std::vector<host::Array> forms;
  // The fixture holds only whole numbers from 0 to 6, which each of these classes represents
  // exactly, so one expected answer serves them all.
  for (host::Class c :
       {host::Class::Double, host::Class::Single, host::Class::Int8, host::Class::Uint8,
        host::Class::Int16, host::Class::Uint16, host::Class::Int32, host::Class::Uint32,
        host::Class::Int64, host::Class::Uint64})
    forms.push_back(host::make_typed(c, 3, 6, p));
  forms.push_back(host::make_sparse(3, 6, p));
  for (const host::Array& P : forms) {
    host::Result r = host::call(&gateway::orvane_sort, 2, {P.get()});
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(mxGetM(r.out[0].get()), 3u);
    EXPECT_EQ(host::values(r.out[0].get()), want);
    EXPECT_EQ(host::values(r.out[1].get()), order);
    EXPECT_EQ(host::live_blocks(), 0u);
  }
  // Logical, full and sparse: the order of their 0s and 1s.
  V ones;
  // With the threshold at 1, columns 2, 4 and 6 start with 0, 1 and columns 3 and 5 with 1, 0,
  // while column 1 stays all zero. That gives the order 2, 4, 6, 3, 5, 1, with ties again in input
  // order.
  for (double v : p)
    ones.push_back(v > 1 ? 1 : 0);
  host::Array full = host::make_typed(host::Class::Logical, 3, 6, ones);
  host::Array sparse = host::make_sparse(3, 6, ones, true);
  for (const host::Array* P : {&full, &sparse}) {
    host::Result r = host::call(&gateway::orvane_sort, 2, {P->get()});
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(host::values(r.out[1].get()), (V{2, 4, 6, 3, 5, 1}));
  }
  // One slot for one result or none.
  host::Array P = host::make_double(3, 6, p);
  // A MEX function may fill its first slot even when called with no outputs, which is how a host
  // gets a value for ans.
  for (int nlhs : {0, 1}) {
    host::Result r = host::call(&gateway::orvane_sort, nlhs, {P.get()});
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.out.size(), 1u);
    EXPECT_EQ(host::values(r.out[0].get()), want);
  }
}

TEST(Gateway, SortAndInformationErrors) {
  // P and Q are valid together, so a row that replaces one of them tests that argument alone.
  host::Array P = host::make_double(2, 2, {1, 1, 1, 1}), Q = host::make_double(1, 3, {1, 2, 3});
  host::Array cplx = host::make_complex(2, 2), chr = host::make_class(host::Class::Char, 2, 2);
  host::Array row = host::make_double(1, 2, {1, 1}), neg = host::make_double(2, 2, {1, -1, 1, 1});
  host::Array pages = host::make_pages(2, 2, 2), sparseP = host::make_sparse(2, 2, {1, 1, 1, 1});
  host::Array prior3 = host::make_double(1, 3, {1, 1, 1}), prior0 = host::make_double(1, 2);
  // Its first column has a 1 in both rows, which would put output 1 in two cells at once.
  host::Array bad_q = host::make_double(2, 2, {1, 1, 0, 1});
  // The values are the same as in Q, so only the class can be the reason for the refusal.
  host::Array int_q = host::make_typed(host::Class::Int8, 1, 3, {1, 2, 3});
  struct Row {
    host::Gateway gateway;
    int nlhs;
    std::vector<const mxArray*> args;
    const char *id, *text;
  } rows[] = {
      {&gateway::orvane_sort, 1, {}, "orvane:nargin", "orvane_sort takes one argument, P."},
      {&gateway::orvane_sort,
       3,
       {P.get()},
       "orvane:tooManyOutputs",
       "orvane_sort returns at most 2 results."},
      {&gateway::orvane_sort, 1, {cplx.get()}, "orvane:badP", nullptr},
      {&gateway::orvane_sort, 1, {chr.get()}, "orvane:badP", nullptr},
      {&gateway::orvane_sort,
       1,
       {row.get()},
       "orvane:badP",
       "P must have at least 2 rows, one for each input; it has 1."},
      {&gateway::orvane_sort,
       1,
       {neg.get()},
       "orvane:badP",
       "The first two rows of P must be finite and nonnegative."},
      {&gateway::orvane_sort, 1, {pages.get()}, "orvane:badP", "P must be a 2-D matrix."},
      {&gateway::orvane_info, 1, {P.get()}, "orvane:nargin", nullptr},
      {&gateway::orvane_info,
       2,
       {P.get(), Q.get()},
       "orvane:tooManyOutputs",
       "orvane_info returns at most 1 results."},
      {&gateway::orvane_info, 1, {sparseP.get(), Q.get()}, "orvane:badP", nullptr},
      {&gateway::orvane_info, 1, {row.get(), Q.get()}, "orvane:badP", nullptr},
      {&gateway::orvane_info, 1, {neg.get(), Q.get()}, "orvane:badP", nullptr},
      {&gateway::orvane_info, 1, {P.get(), int_q.get()}, "orvane:badCells", nullptr},
      {&gateway::orvane_info, 1, {P.get(), bad_q.get()}, "orvane:badCells", nullptr},
      {&gateway::orvane_info, 1, {P.get(), Q.get(), prior3.get()}, "orvane:badPrior", nullptr},
      {&gateway::orvane_info, 1, {P.get(), Q.get(), prior0.get()}, "orvane:badPrior", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    host::Result r = host::call(row.gateway, row.nlhs, row.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.id, row.id);
    // A null text in the table means that only the identifier is checked for that row.
    if (row.text) {
      EXPECT_EQ(r.text, row.text);
    }
    EXPECT_EQ(host::live_blocks(), 0u);
  }
}

// orvane_info: a quantizer or boundaries, the same bits; a prior; the identity.
TEST(Gateway, InformationOfEitherForm) {
  const std::vector<double> p = channels::awgn(300);
  host::Array P = host::make_double(2, 300, p), K = host::make_double(1, 1, {7});
  // The two calls describe one grouping in two forms, a quantizer matrix and a list of boundaries,
  // which orvane_info must treat alike.
  host::Result design = host::call(&gateway::orvane, 2, {P.get(), K.get()});
  host::Result cells = host::call(&gateway::orvane_cells, 1, {P.get(), K.get()});
  ASSERT_TRUE(design.ok && cells.ok);
  host::Result a = host::call(&gateway::orvane_info, 1, {P.get(), design.out[0].get()});
  host::Result b = host::call(&gateway::orvane_info, 1, {P.get(), cells.out[0].get()});
  ASSERT_TRUE(a.ok && b.ok) << a.text << b.text;
  const double mi = host::values(design.out[1].get())[0];
  // The design adds 1e-15 for each cell to the information it returns and orvane_info does not, so
  // the two differ by 7e-15 for seven cells.
  EXPECT_NEAR(host::values(a.out[0].get())[0], mi - 7e-15, 1e-15);
  EXPECT_EQ(host::values(a.out[0].get()), host::values(b.out[0].get()));
  // The weights 1 and 3 divided by their sum are exactly 0.25 and 0.75 in binary, so the two
  // priors can be required to give identical results. One is a column and the other a row, so both
  // orientations are covered.
  host::Array prior = host::make_double(2, 1, {1, 3}), same = host::make_double(1, 2, {.25, .75});
  host::Result c = host::call(&gateway::orvane_info, 1, {P.get(), cells.out[0].get(), prior.get()});
  host::Result d = host::call(&gateway::orvane_info, 1, {P.get(), cells.out[0].get(), same.get()});
  ASSERT_TRUE(c.ok && d.ok);
  EXPECT_EQ(host::values(c.out[0].get()), host::values(d.out[0].get()));
  // The channel is mirror-symmetric, so its own two rows weigh the same. A prior of 1 to 3 makes
  // the input easier to predict beforehand and leaves less to learn from the output.
  EXPECT_LT(host::values(c.out[0].get())[0], host::values(a.out[0].get())[0]);
}

} // namespace
