#include <iostream>
#include <string>
#include <vector>

#include "classification/weight_table.h"
#include "cli/group_command.h"
#include "platform/console.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  qelvo::WeightTable::instance();
  qelvo::platform::writeToConsoleAsUnicode(std::cout, stdout);
  qelvo::platform::writeToConsoleAsUnicode(std::cerr, stderr);
  const std::vector<std::string> args = qelvo::platform::commandLineArguments(argc, argv);
  return qelvo::runGroupCommand(args, std::cout, std::cerr, qelvo::platform::isTerminal(stderr));
}
