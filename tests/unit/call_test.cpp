// Tests of the call layer: the table of faults, the thread policy, the conversion of the rows
// read, and the plan's storage at the team it starts.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "call.h"
#include "channels.h"
#include "machine.h"

namespace {

TEST(Call, EveryFaultHasAnIdentifierAndWordsForSomeFrontEnd) {
  for (int f = 0; f <= (int)orvane::Fault::Internal; ++f) {
    const orvane::FaultText& t = orvane::fault_text((orvane::Fault)f);
    SCOPED_TRACE(f);
    ASSERT_NE(t.id, nullptr);
    EXPECT_EQ(std::strncmp(t.id, "orvane:", 7), 0);
    EXPECT_TRUE(t.matlab || t.python);
  }
  // Each front end's words, with the numbers the message names.
  try {
    orvane::fail(orvane::Fault::PRows, orvane::Words::Python, (std::size_t)3, "");
  } catch (const orvane::CallError& e) {
    EXPECT_STREQ(e.id(), "orvane:badP");
    EXPECT_STREQ(e.what(), "P must have exactly 2 rows, one for each input; it has 3.");
    EXPECT_EQ(e.kind(), orvane::FaultKind::Value);
  }
  try {
    orvane::fail(orvane::Fault::PRows, orvane::Words::Matlab, (std::size_t)3, "");
  } catch (const orvane::CallError& e) {
    EXPECT_STREQ(e.what(), "P must have 2 rows, one for each input.");
  }
}

// A path whose work repays every thread, and one too small for a second.
int every(int, int, int available) {
  return available;
}
int one(int, int, int) {
  return 1;
}
std::uint64_t no_bytes(int, int, int) {
  return 0;
}
void no_search(int*, const orvane::Channel&, int, const orvane::Control&, double) {}
const orvane::DesignPath large = {"large", no_bytes, every, no_search};
const orvane::DesignPath small = {"small", no_bytes, one, no_search};

TEST(Call, ThreadPolicy) {
  const int usable = orvane::usable_processors();
  struct Row {
    int asked;
    const char *own, *omp;
    int want; // 0: the default rule, between 1 and the usable processors
  } rows[] = {
      {0, nullptr, nullptr, 0}, {3, nullptr, nullptr, 3},    {0, "6", "5", 6},
      {0, nullptr, "5,2", 5},   {0, "zero", "6", 6},         {0, "0", nullptr, 0},
      {5, "7", "9", 5},         {0, "100000", nullptr, 256}, {INT_MAX, nullptr, nullptr, 256},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.asked) + " " + (r.own ? r.own : "-") + " " +
                 (r.omp ? r.omp : "-"));
    r.own ? setenv("ORVANE_NUM_THREADS", r.own, 1) : unsetenv("ORVANE_NUM_THREADS");
    r.omp ? setenv("OMP_NUM_THREADS", r.omp, 1) : unsetenv("OMP_NUM_THREADS");
    const int got = orvane::plan_threads(large, 1000, 10, r.asked);
    if (r.want) {
      EXPECT_EQ(got, r.want);
    } else {
      EXPECT_GE(got, 1);
      EXPECT_LE(got, usable);
    }
    // A design too small for a second thread gets one, whatever is asked.
    EXPECT_EQ(orvane::plan_threads(small, 1000, 10, r.asked), 1);
  }
  unsetenv("ORVANE_NUM_THREADS");
  unsetenv("OMP_NUM_THREADS");
}

// Every element type reads the rows as their double values, in place or copied, and only the
// rows read are checked: a NaN in a third row is never seen.
TEST(Call, RowsOfEveryElementType) {
  const int n = 6;
  const double row0[n] = {4, 3, 2, 1, 0, 5}, row1[n] = {1, 2, 3, 4, 5, 0};
  auto request = [](const void* data, orvane::Element type, std::ptrdiff_t rs, std::ptrdiff_t cs,
                    std::size_t rows) {
    orvane::Request r{};
    r.P = orvane::Matrix{data, type, rs, cs, 2, rows, n};
    r.k = 3;
    r.mi = true;
    r.answer = orvane::Answer::Cells;
    r.copies = 1;
    r.words = orvane::Words::Python;
    return r;
  };
  std::vector<double> column_major;
  for (int y = 0; y < n; ++y)
    column_major.insert(column_major.end(), {row0[y], row1[y], NAN});
  orvane::Call want(request(column_major.data(), orvane::Element::Float64, 8, 24, 3));
  const double mi = want.run();
  EXPECT_EQ(want.plan().bytes,
            orvane::plan(orvane::Channel{column_major.data(), 3, n}, 3, 0).bytes);

  std::vector<std::int16_t> i16; // row-major 2 x n
  std::vector<float> f32;
  std::vector<unsigned char> u8;
  for (const double* row : {row0, row1})
    for (int y = 0; y < n; ++y) {
      i16.push_back((std::int16_t)row[y]);
      f32.push_back((float)row[y]);
      u8.push_back((unsigned char)row[y]);
    }
  const orvane::Request others[] = {
      request(i16.data(), orvane::Element::Int16, 2 * n, 2, 2),
      request(f32.data(), orvane::Element::Float32, 4 * n, 4, 2),
      request(u8.data(), orvane::Element::UInt8, n, 1, 2),
  };
  for (const orvane::Request& r : others) {
    orvane::Call c(r);
    EXPECT_EQ(c.run(), mi);
    EXPECT_EQ(std::memcmp(c.cells(), want.cells(), 4 * sizeof(int)), 0);
  }
}

TEST(Call, ThePlanCountsItsStorageAtItsTeam) {
  // Three cells: the monotone path, whose work repays a team at this size.
  const std::vector<double> p = channels::awgn(200000);
  const orvane::Channel ch{p.data(), 2, 200000};
  for (int asked : {1, 2, 7}) {
    const orvane::Plan plan = orvane::plan(ch, 3, asked);
    EXPECT_EQ(plan.path, &orvane::monotone_path);
    EXPECT_EQ(plan.threads, asked);
    EXPECT_EQ(plan.bytes, orvane::monotone_path.bytes(200000, 3, asked));
  }
}

} // namespace
