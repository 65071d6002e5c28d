/*
 * Sets up the process and hands the arguments to runGroupCommand, whose status becomes the exit
 * status. The interrupt handling and the console output are prepared first, before the command can
 * create or print anything.
 */
#include <iostream>
#include <string>
#include <vector>

#include "classification/weight_table.h"
#include "cli/group_command.h"
#include "platform/console.h"
#include "platform/interrupt_exit.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  qelvo::platform::removeTemporaryFilesOnInterrupt();
  qelvo::WeightTable::instance();
  qelvo::platform::writeToConsoleAsUnicode(std::cout, stdout);
  qelvo::platform::writeToConsoleAsUnicode(std::cerr, stderr);
  const std::vector<std::string> args = qelvo::platform::commandLineArguments(argc, argv);
  // 0 means no progress bar; stderr is the stream asked because the bar is drawn there.
  int columns = 0;
  if (qelvo::platform::isTerminal(stderr)) {
    columns = qelvo::platform::terminalColumns(stderr);
    if (columns <= 0) columns = 80;  // a terminal that does not tell its width
  }
  return qelvo::runGroupCommand(args, std::cout, std::cerr, columns);
}
