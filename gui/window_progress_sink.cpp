/*
 * Carries progress percentages to another thread through Qt's event queue.
 */
#include "gui/window_progress_sink.h"

#include <QMetaObject>
#include <QObject>
#include <utility>

namespace qelvo {

WindowProgressSink::WindowProgressSink(QObject* context, std::function<void(int)> show)
    : context_(context), show_(std::move(show)) {}

void WindowProgressSink::report(int percent) {
  // The lambda copies `show_`, so a call still queued can outlive this sink.
  QMetaObject::invokeMethod(context_, [show = show_, percent] { show(percent); }, Qt::QueuedConnection);
}

}  // namespace qelvo
