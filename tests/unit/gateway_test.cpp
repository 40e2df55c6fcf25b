// Tests of mexFunction through the stand-in host: the shared table of cases, in-process.
#include <gtest/gtest.h>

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
        for (int y = want.astar[z]; y < want.astar[z + 1]; ++y) q[(std::size_t)y * k + z] = 1.0;
      host::Array P = host::make_double(2, n, p), K = host::make_double(1, 1, {(double)k});
      host::Result r = host::call(2, {P.get(), K.get()});
      ASSERT_TRUE(r.ok) << r.text;
      EXPECT_EQ(host::values(r.out[0].get()), q);
      EXPECT_EQ(host::values(r.out[1].get()), V{want.mi});
    }
  }
}

} // namespace
