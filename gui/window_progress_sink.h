#pragma once
#include <functional>

#include "run/progress_sink.h"

class QObject;

namespace qelvo {

/// A progress sink for a run on a worker thread: each percentage is shown by `show` on the
/// thread of `context`, in the order reported, and dropped once `context` is destroyed.
class WindowProgressSink final : public ProgressSink {
 public:
  WindowProgressSink(QObject* context, std::function<void(int)> show);
  void report(int percent) override;

 private:
  QObject* context_;
  std::function<void(int)> show_;
};

}  // namespace qelvo
