// Tests of mexFunction through the stand-in host: the shared table of cases, in-process.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "channels.h"
#include "gateway_cases.h"
#include "host.h"
#include "reference.h"

namespace {

// Results, slots, errors and the early answer: the same table the loaders run through a MEX file.
TEST(Gateway, SharedCases) {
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
  const double L = 1.0 / mm_log(2.0);
  for (int n : {1000, 1500}) {
    for (int k : {8, 31}) {
      SCOPED_TRACE("n " + std::to_string(n) + " k " + std::to_string(k));
      const V p = channels::awgn(n);
      const reference::Design want = reference::design<reference::MmLog>(p.data(), 2, n, k, L);
      V q((std::size_t)k * n, 0.0);
      for (int z = 0; z < k; ++z)
        for (int y = want.astar[z]; y < want.astar[z + 1]; ++y)
          q[(std::size_t)y * k + z] = 1.0;
      host::Array P = host::make_double(2, n, p), K = host::make_double(1, 1, {(double)k});
      host::Result r = host::call(2, {P.get(), K.get()});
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
  const std::regex text(
      "This call needs [0-9]+ bytes for N = 1048576 and K = (524288|1048576), more than the [0-9]+ "
      "bytes that (the system's available memory|the machine's physical memory|the control "
      "group's memory limit|the address-space limit \\(RLIMIT_AS\\)|the data-segment limit "
      "\\(RLIMIT_DATA\\)) leaves\\.");
  for (double k : {n / 2.0, (double)n}) { // a design, and the identity answer
    SCOPED_TRACE(k);
    host::Array kr = host::make_double(1, 1, {k});
    host::fail_allocation(0);
    host::Result r = host::call(2, {p.get(), kr.get()});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.id, "orvane:tooLarge");
    EXPECT_TRUE(std::regex_match(r.text, text)) << r.text;
    EXPECT_EQ(host::allocations(), 0u);
  }
}

} // namespace
