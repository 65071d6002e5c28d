/*
 * Passes jobs from callers to one worker thread through a single slot guarded by a mutex; the same
 * condition variable announces a filled slot, an emptied one and the stop.
 */
#include "platform/job_thread.h"

#include <utility>

namespace qelvo::platform {

JobThread::JobThread() : thread_([this] { work(); }) {}

JobThread::~JobThread() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void JobThread::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stopping_; });
    if (!busy_) return;  // stopping, nothing in hand
    lock.unlock();
    job_();  // nobody else touches job_ while busy_
    lock.lock();
    // Destroys what the job captured before busy_ falls, so none of it is still held when wait()
    // returns.
    job_ = nullptr;
    busy_ = false;
    changed_.notify_all();
  }
}

void JobThread::hand(std::function<void()> job) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    job_ = std::move(job);
    busy_ = true;
  }
  changed_.notify_all();
}

void JobThread::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
}

}  // namespace qelvo::platform
