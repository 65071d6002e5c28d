#pragma once
// A thread of its own for work that a run hands over block by block (a digest, a list made
// beside the grouped file), so that the run goes on with the next block meanwhile.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qelvo::platform {

/// Runs the jobs handed to it one at a time, in order, on one thread.
class JobThread {
 public:
  JobThread();
  /// Waits for the job in hand, so that nothing it reads is freed under it.
  ~JobThread();
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  /// Runs `job` on the thread once the job handed before it is done; returns without waiting
  /// for `job`. A job must not throw: it keeps what went wrong for its owner.
  void hand(std::function<void()> job);
  /// Waits until every job handed is done; what they wrote may be read then.
  void wait();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;  // the job in hand
  bool busy_ = false;          // a job is in hand, waiting or running
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the members above are made
};

}  // namespace qelvo::platform
