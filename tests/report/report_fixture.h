#pragma once
// Summaries filled in by hand, as a run would count them, for the report's tests.
#include <vector>

#include "run/run_summary.h"
#include "report/run_warnings.h"

namespace qelvo::test {

/// A small extract of 40 records with some of everything a report shows: short records,
/// "999Z" records of each reason, invalid texts that need escaping (markup, a quote, a tab,
/// a leading blank, a Latin-1 byte), repeated ids.
RunSummary smallSummary();
std::vector<RunWarning> smallWarnings();

/// A large extract in which each of the 92 class codes occurs, with two warnings: the
/// longest chart and tables a report can have.
RunSummary fullSummary();
std::vector<RunWarning> fullWarnings();

}  // namespace qelvo::test
