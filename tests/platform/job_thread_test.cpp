#include "platform/job_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

namespace qelvo::platform {
namespace {

// Jobs run one at a time in the order handed, and wait() makes what they wrote visible.
TEST(JobThread, RunsJobsInOrder) {
  std::vector<int> seen;
  JobThread thread;
  for (int i = 0; i < 50; ++i) thread.hand([&seen, i] { seen.push_back(i); });
  thread.wait();
  std::vector<int> expected(50);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(seen, expected);
}

// Its end waits for the job in hand: a job still running after its owner went would write
// into freed memory.
TEST(JobThread, EndWaitsForTheJobInHand) {
  bool done = false;
  {
    JobThread thread;
    thread.hand([&done] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      done = true;
    });
  }
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace qelvo::platform
