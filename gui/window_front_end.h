#pragma once

namespace qelvo {

/// The window front end: builds the main window and runs the event loop until the main
/// window is destroyed. `startTime` is the program's start, for the debug timing line.
int runWindow(int& argc, char** argv, double startTime);

}  // namespace qelvo
