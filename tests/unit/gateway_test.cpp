// Tests of mexFunction through the stand-in host: the shared table of cases, in-process.
#include <gtest/gtest.h>

#include "gateway_cases.h"
#include "host.h"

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

} // namespace
