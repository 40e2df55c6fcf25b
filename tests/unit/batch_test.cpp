// Tests of many designs per call: each as its own call gives it, faults that name their channel,
// an interrupt that stops every member, and a size verdict over every result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "call.h"
#include "channels.h"
#include "machine.h"
#include "requests.h"

namespace {

using V = std::vector<double>;

using requests::cells;

TEST(Batch, EachDesignAsItsOwnCallGivesIt) {
  // In likelihood-ratio order and out of it, scaled, the identity, one output, no outputs.
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<V> channels = {channels::awgn(3000),
                             channels::awgn(500, 0.6),
                             channels::random(rng, u, 400, false),
                             channels::random(rng, u, 60, true),
                             V{0.5, 0.5},
                             V{}};
  V tiny = channels::awgn(200);
  for (double& v : tiny)
    v *= 1e-200;
  channels.push_back(tiny);
  const double ks[] = {40, 9, 12, 5, 3, 2, 6};
  std::vector<orvane::Request> requests;
  for (std::size_t i = 0; i < channels.size(); ++i)
    requests.push_back(cells(channels[i], ks[i]));
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    orvane::Batch batch(requests.data(), requests.size(), threads);
    EXPECT_LE(batch.threads(), threads);
    std::vector<double> mis(requests.size());
    batch.run(mis.data());
    for (std::size_t i = 0; i < requests.size(); ++i) {
      orvane::Call alone(requests[i]);
      const double mi = alone.run();
      EXPECT_EQ(std::memcmp(&mis[i], &mi, sizeof mi), 0) << i;
      ASSERT_EQ(batch.call(i).k(), alone.k());
      EXPECT_EQ(std::memcmp(batch.call(i).cells(), alone.cells(),
                            sizeof(int) * (std::size_t)(alone.k() + 1)),
                0)
          << i;
    }
  }
}

TEST(Batch, AFaultNamesItsChannel) {
  const V good = {0.4, 0.1, 0.3, 0.2, 0.2, 0.3, 0.1, 0.4}, bad = {0.5, -0.5, 0.5, 0.5};
  const struct {
    orvane::Words words;
    const char* text;
  } rows[] = {
      {orvane::Words::Python, "channels[1]: P must hold finite, nonnegative probabilities."},
      {orvane::Words::Matlab, "Ps{2}: P must hold finite, nonnegative probabilities."}};
  for (const auto& row : rows) {
    const orvane::Request requests[] = {cells(good, 2, row.words), cells(bad, 1, row.words),
                                        cells(good, 3, row.words)};
    try {
      orvane::Batch batch(requests, 3, 0);
      ADD_FAILURE() << "not refused";
    } catch (const orvane::CallError& e) {
      EXPECT_STREQ(e.what(), row.text);
      EXPECT_STREQ(e.id(), "orvane:badP");
    }
  }
  // Calls enough to be made side by side: the first faulty one in the order given is named,
  // though the member that makes it comes to its fault last (at its last output) and those
  // after it at once.
  const V fine = channels::awgn(8000);
  V late = channels::awgn(200000), soon = fine;
  late[late.size() - 2] = -1.0;
  soon[1] = std::nan("");
  std::vector<orvane::Request> many;
  for (int i = 0; i < 60; ++i)
    many.push_back(cells(i == 23 ? late : i == 24 || i == 41 ? soon : fine, 8));
  for (int threads : {1, 4, 15})
    for (int round = 0; round < 5; ++round) {
      try {
        orvane::Batch batch(many.data(), many.size(), threads);
        ADD_FAILURE() << "not refused";
      } catch (const orvane::CallError& e) {
        EXPECT_STREQ(e.what(), "channels[23]: P must hold finite, nonnegative probabilities.")
            << threads;
      }
    }
}

// The host's poll: true from its third call on.
int polls = 0;
bool third() {
  return ++polls >= 3;
}

TEST(Batch, AnInterruptStopsEveryMember) {
  // Out of order, so each design is long enough to be stopped inside it.
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<V> channels;
  std::vector<orvane::Request> requests;
  for (int i = 0; i < 12; ++i)
    channels.push_back(channels::random(rng, u, 1500, false));
  for (const V& p : channels) {
    requests.push_back(cells(p, 40));
    requests.back().interrupted = third;
  }
  for (int threads : {1, 4}) {
    polls = 0;
    orvane::Batch batch(requests.data(), requests.size(), threads);
    std::vector<double> mis(requests.size());
    try {
      batch.run(mis.data());
      ADD_FAILURE() << "not interrupted";
    } catch (const orvane::CallError& e) {
      EXPECT_EQ(e.fault(), orvane::Fault::Interrupted) << e.what();
    }
  }
}

TEST(Batch, TheSizeVerdictCoversEveryResult) {
  // Three designs whose results are each some 40% of what the process can take: each call
  // alone passes its verdict, the three at once do not, and nothing is taken for them.
  const orvane::MemoryLimit memory = orvane::available_memory();
  if (memory.bytes == UINT64_MAX) GTEST_SKIP() << "no memory limit is known here";
  const int n = 200000;
  const double k = std::floor(0.4 * (double)memory.bytes / (8.0 * n));
  if (k >= n) GTEST_SKIP() << "more memory than a result of " << n << " columns can fill";
  const V p = channels::awgn(n);
  orvane::Request r = cells(p, k);
  r.answer = orvane::Answer::Quantizer;
  orvane::Call alone(r); // passes
  const orvane::Request requests[] = {r, r, r};
  try {
    orvane::Batch batch(requests, 3, 1);
    ADD_FAILURE() << "not refused";
  } catch (const orvane::CallError& e) {
    EXPECT_EQ(e.fault(), orvane::Fault::TooLarge) << e.what();
  }
}

} // namespace
