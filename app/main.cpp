// Start-up: takes start_time, builds the process-wide tables, then hands over to the front
// end that the build chose. RUN_GUI is fixed per executable (QELVO_RUN_GUI).
#include <iostream>

#include "classification/weight_table.h"
#include "platform/console.h"
#include "platform/interrupt_exit.h"
#include "run/build_settings.h"
#include "report/number_format.h"

#if QELVO_RUN_GUI
#include "gui/window_front_end.h"
#else
#include "app/batch_front_end.h"
#endif

namespace qelvo {
inline constexpr bool RUN_GUI = QELVO_RUN_GUI != 0;
}

int main(int argc, char** argv) {
  const double start_time = qelvo::wallClockSeconds();
  // Stopped by Ctrl-C or a signal, neither front end leaves a temporary file behind.
  qelvo::platform::removeTemporaryFilesOnInterrupt();
  qelvo::WeightTable::instance();  // built before either front end begins; read-only afterwards

#if QELVO_RUN_GUI
  static_assert(qelvo::RUN_GUI);
  return qelvo::runWindow(argc, argv, start_time);
#else
  static_assert(!qelvo::RUN_GUI);
  qelvo::platform::writeToConsoleAsUnicode(std::cout, stdout);
  qelvo::platform::writeToConsoleAsUnicode(std::cerr, stderr);
  (void)argc;
  (void)argv;
  return qelvo::runBatch({qelvo::PathFolder, qelvo::INPUT_FILE_argv, qelvo::RUN_DEBUG, start_time}, std::cout,
                         std::cerr);
#endif
}
