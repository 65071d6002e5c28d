/*
 * Defines the single table of field names, indexed by the same 0-based positions as the constants
 * in namespace field. The header's extern declaration gives this const array external linkage.
 */
#include "episode_file/colnames.h"

namespace qelvo {

// Order matters: the instruments start at 6, 19 (6 + 13), 31 (19 + 12) and 43 (31 + 12), and the
// last name is at 58. A list that is too short would still compile, leaving empty names at the
// end.
const std::array<std::string_view, kFieldCount> colnames = {
    "id",            "setting",       "assessmentonly", "ageGroup",      "phase",
    "mhls",          "honoscaItem01", "honoscaItem02",  "honoscaItem03", "honoscaItem04",
    "honoscaItem05", "honoscaItem06", "honoscaItem07",  "honoscaItem08", "honoscaItem09",
    "honoscaItem10", "honoscaItem11", "honoscaItem12",  "honoscaItem13", "honosItem01",
    "honosItem02",   "honosItem03",   "honosItem04",    "honosItem05",   "honosItem06",
    "honosItem07",   "honosItem08",   "honosItem09",    "honosItem10",   "honosItem11",
    "honosItem12",   "honos65Item01", "honos65Item02",  "honos65Item03", "honos65Item04",
    "honos65Item05", "honos65Item06", "honos65Item07",  "honos65Item08", "honos65Item09",
    "honos65Item10", "honos65Item11", "honos65Item12",  "lsp16Item01",   "lsp16Item02",
    "lsp16Item03",   "lsp16Item04",   "lsp16Item05",    "lsp16Item06",   "lsp16Item07",
    "lsp16Item08",   "lsp16Item09",   "lsp16Item10",    "lsp16Item11",   "lsp16Item12",
    "lsp16Item13",   "lsp16Item14",   "lsp16Item15",    "lsp16Item16",
};

}  // namespace qelvo
