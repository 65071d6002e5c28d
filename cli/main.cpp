#include <iostream>
#include <string>
#include <vector>

#include "classification/weight_table.h"
#include "cli/group_command.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  qelvo::WeightTable::instance();
  const std::vector<std::string> args = qelvo::platform::commandLineArguments(argc, argv);
  return qelvo::runGroupCommand(args, std::cout, std::cerr, qelvo::platform::isTerminal(stderr));
}
