#pragma once
#include <QString>

#include "report/record_explanation.h"

class QWidget;

namespace qelvo {

/// The title of a record's road: its number, its id and the line it starts on.
QString roadTitle(const RecordExplanation& explanation);

/// Opens a window with the road of one record, the text `qelvo-group --explain` prints for
/// it, read-only in a fixed-width font: a child of `parent` that closes with it, destroyed
/// when closed. Returns it.
QWidget* openRoadWindow(QWidget* parent, const RecordExplanation& explanation);

}  // namespace qelvo
