#include "report/problem_workbook.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "report/problem_list.h"
#include "report/report_text.h"
#include "run/build_settings.h"

#ifdef QELVO_WORKBOOK
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#endif

namespace qelvo {

namespace {

/// The most characters a cell holds (Excel's limit); a longer text is cut well before it.
constexpr std::size_t kCellBytes = 32'000;
/// The widest a column is made, in characters: a long detail wraps past it in the cell's view.
constexpr std::size_t kWidestColumn = 60;
constexpr std::array<std::string_view, 7> kColumns = {"line", "record", "id", "field", "value", "problem", "detail"};

/// Whether XML 1.0 carries `text` as it is: UTF-8, and no control character but tab and the
/// line breaks. Most texts are printable ASCII and are told so without a copy.
bool xmlCarries(std::string_view text) {
  bool plain = true;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
    plain &= b < 0x80;
  }
  if (plain) return true;
  // U+FFFE and U+FFFF are no XML characters either.
  if (text.find("\xEF\xBF\xBE") != std::string_view::npos || text.find("\xEF\xBF\xBF") != std::string_view::npos) {
    return false;
  }
  return validUtf8(text) == text;
}

}  // namespace

std::string workbookCellText(std::string_view text) {
  std::string out = xmlCarries(text) ? std::string(text) : shownPlainText(text);
  // The two noncharacters that XML forbids are seen characters to the report: named here in
  // its way.
  for (const auto& [character, mark] : {std::pair{"\xEF\xBF\xBE", "[U+FFFE]"}, std::pair{"\xEF\xBF\xBF", "[U+FFFF]"}}) {
    for (std::size_t at = out.find(character); at != std::string::npos; at = out.find(character, at)) {
      out.replace(at, 3, mark);
    }
  }
  // A cell's text reads "_x0041_" as the character it names: the underscore of such a
  // sequence in the text is written as its own escape, so that the text reads as it is.
  for (std::size_t at = out.find("_x"); at != std::string::npos; at = out.find("_x", at + 1)) {
    const bool escape = at + 7 <= out.size() && out[at + 6] == '_' &&
                        std::all_of(out.begin() + static_cast<std::ptrdiff_t>(at + 2),
                                    out.begin() + static_cast<std::ptrdiff_t>(at + 6),
                                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    if (escape) {
      out.replace(at, 1, "_x005F_");
      at += 6;
    }
  }
  if (out.size() > kCellBytes) {
    std::size_t keep = kCellBytes;
    while (keep > 0 && (static_cast<unsigned char>(out[keep]) & 0xC0) == 0x80) --keep;
    out.resize(keep);
    out += "\xE2\x80\xA6 (" + std::to_string(text.size()) + " bytes)";
  }
  return out;
}

#ifdef QELVO_WORKBOOK

namespace {

// libxlsxwriter, loaded when the first workbook is made: it brings libcrypto with it, which a
// run without digests never loads (see platform/sha256.cpp), and a run without a workbook
// should not start slower for it.
#define QELVO_XLSX_FUNCTIONS(X)                                                                            \
  X(workbook_new_opt) X(workbook_add_worksheet) X(workbook_add_format) X(format_set_bold)                 \
  X(worksheet_write_string) X(worksheet_write_number) X(worksheet_freeze_panes) X(worksheet_autofilter)  \
  X(worksheet_set_column) X(worksheet_set_landscape) X(worksheet_fit_to_pages) X(worksheet_repeat_rows)      \
  X(workbook_close) X(lxw_workbook_free) X(lxw_strerror)

struct Xlsx {
#define QELVO_XLSX_POINTER(name) decltype(&::name) name = nullptr;
  QELVO_XLSX_FUNCTIONS(QELVO_XLSX_POINTER)
#undef QELVO_XLSX_POINTER
  std::string failure;  // why it could not be loaded; empty once loaded
};

const Xlsx& xlsx() {
  static const Xlsx loaded = [] {
    Xlsx api;
    void* const library = dlopen(QELVO_XLSXWRITER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      api.failure = std::string("the library " QELVO_XLSXWRITER_LIBRARY " could not be loaded (") + dlerror() +
                    "); install libxlsxwriter";
      return api;
    }
#define QELVO_XLSX_LOAD(name)                                                                  \
    api.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                     \
    if (api.name == nullptr && api.failure.empty()) {                                          \
      api.failure = "the library " QELVO_XLSXWRITER_LIBRARY " has no " #name "; install another"; \
    }
    QELVO_XLSX_FUNCTIONS(QELVO_XLSX_LOAD)
#undef QELVO_XLSX_LOAD
    return api;
  }();
  return loaded;
}

}  // namespace

bool workbooksWritten() { return true; }

struct ProblemWorkbook::State {
  lxw_workbook* book = nullptr;
  lxw_worksheet* summary = nullptr;
  lxw_format* bold = nullptr;
  std::vector<std::pair<lxw_worksheet*, std::uint64_t>> sheets;  // "Problems …" and their rows
  std::uint64_t sheetRows = kWorkbookSheetRows;
  std::string scratchName;  // where libxlsxwriter writes the file
  int scratch = -1;         // the file, unlinked: nothing is left of it, whatever stops the run
  std::string inputName;
  std::optional<platform::FileFacts> input;
  std::array<std::uint64_t, problem::kAll.size()> perProblem{};
  std::map<std::string, std::uint64_t, std::less<>> perField;
  std::array<std::size_t, kColumns.size()> widths{};
  std::string cell;  // the text of the cell being written
  bool ok = true;
  std::string failure;

  bool check(lxw_error error) {
    if (error != LXW_NO_ERROR && ok) {
      ok = false;
      failure = xlsx().lxw_strerror(error);
    }
    return ok;
  }

  void newSheet() {
    const std::string name = sheets.empty() ? "Problems" : "Problems " + std::to_string(sheets.size() + 1);
    lxw_worksheet* sheet = xlsx().workbook_add_worksheet(book, name.c_str());
    if (sheet == nullptr) {
      ok = false;
      failure = "the sheet " + name + " could not be made";
      return;
    }
    xlsx().worksheet_freeze_panes(sheet, 1, 0);
    // Printed, every column on the page's width and the header on each page.
    xlsx().worksheet_set_landscape(sheet);
    xlsx().worksheet_fit_to_pages(sheet, 1, 0);
    check(xlsx().worksheet_repeat_rows(sheet, 0, 0));
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
      check(xlsx().worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), std::string(kColumns[c]).c_str(), bold));
    }
    sheets.emplace_back(sheet, 0);
  }

  void text(lxw_worksheet* sheet, lxw_row_t row, std::size_t column, std::string_view value) {
    if (value.empty()) return;  // an empty cell, as the CSV list's empty field
    cell = workbookCellText(value);
    std::size_t characters = 0;
    for (const char c : cell) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    widths[column] = std::max(widths[column], std::min(characters, kWidestColumn));
    check(xlsx().worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column), cell.c_str(), nullptr));
  }

  void number(lxw_worksheet* sheet, lxw_row_t row, std::size_t column, std::uint64_t value) {
    widths[column] = std::max(widths[column], std::to_string(value).size());
    check(xlsx().worksheet_write_number(sheet, row, static_cast<lxw_col_t>(column), static_cast<double>(value), nullptr));
  }

  void writeSummary() {
    lxw_row_t r = 0;
    const auto pair = [&](std::string_view label, std::string_view value, bool heading = false) {
      check(xlsx().worksheet_write_string(summary, r, 0, std::string(label).c_str(), heading ? bold : nullptr));
      if (!value.empty()) {
        check(xlsx().worksheet_write_string(summary, r, 1, workbookCellText(value).c_str(), heading ? bold : nullptr));
      }
      ++r;
    };
    const auto count = [&](std::string_view label, std::uint64_t n) {
      check(xlsx().worksheet_write_string(summary, r, 0, std::string(label).c_str(), nullptr));
      check(xlsx().worksheet_write_number(summary, r, 1, static_cast<double>(n), nullptr));
      ++r;
    };
    pair("File", inputName);
    if (input) {
      count("Size (bytes)", input->bytes);
      pair("SHA-256", input->sha256);
    }
    pair("Program", std::string("QELVO Grouper ") + kVersion);
    ++r;
    pair("Problem", "Rows", true);
    std::uint64_t total = 0;
    for (std::size_t p = 0; p < problem::kAll.size(); ++p) {
      count(problem::kAll[p], perProblem[p]);
      total += perProblem[p];
    }
    count("all", total);
    ++r;
    pair("Field", "Rows", true);
    // Largest first: what to fix first.
    std::vector<std::pair<std::string, std::uint64_t>> fields(perField.begin(), perField.end());
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [name, n] : fields) count(name, n);
    xlsx().worksheet_set_column(summary, 0, 0, 24, nullptr);
    xlsx().worksheet_set_column(summary, 1, 1, 66, nullptr);
    xlsx().worksheet_fit_to_pages(summary, 1, 1);  // one page: what to fix first, at a glance
  }
};

ProblemWorkbook::ProblemWorkbook(const std::filesystem::path& destination, const std::string& inputName,
                                 const std::optional<platform::FileFacts>& input, std::uint64_t sheetRows)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.inputName = inputName;
  s.input = input;
  s.sheetRows = std::max<std::uint64_t>(sheetRows, 1);
  // A file without a name beside the destination (same disk, so that a full disk shows here),
  // which libxlsxwriter opens again by its name under /proc.
  s.scratch = ::open(destination.parent_path().empty() ? "." : destination.parent_path().c_str(),
                     O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (s.scratch < 0) {
    std::FILE* anonymous = std::tmpfile();
    if (anonymous != nullptr) s.scratch = ::dup(fileno(anonymous));
    if (anonymous != nullptr) std::fclose(anonymous);
  }
  if (s.scratch < 0) {
    s.ok = false;
    s.failure = std::strerror(errno);
    return;
  }
  if (!xlsx().failure.empty()) {
    s.ok = false;
    s.failure = xlsx().failure;
    return;
  }
  s.scratchName = "/proc/self/fd/" + std::to_string(s.scratch);
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.use_zip64 = LXW_TRUE;
  s.book = xlsx().workbook_new_opt(s.scratchName.c_str(), &options);
  if (s.book == nullptr) {
    s.ok = false;
    s.failure = "libxlsxwriter could not start the workbook";
    return;
  }
  s.bold = xlsx().workbook_add_format(s.book);
  xlsx().format_set_bold(s.bold);
  s.summary = xlsx().workbook_add_worksheet(s.book, "Summary");
  for (std::size_t c = 0; c < kColumns.size(); ++c) s.widths[c] = kColumns[c].size() + 3;  // the filter's button
  s.newSheet();
}

ProblemWorkbook::~ProblemWorkbook() {
  State& s = *state_;
  if (s.book != nullptr) xlsx().lxw_workbook_free(s.book);  // never closed: nothing is written
  if (s.scratch >= 0) ::close(s.scratch);
}

bool ProblemWorkbook::ok() const { return state_->ok; }

void ProblemWorkbook::row(const ProblemRow& row) {
  State& s = *state_;
  if (!s.ok) return;
  if (s.sheets.back().second == s.sheetRows) s.newSheet();
  if (!s.ok) return;
  auto& [sheet, rows] = s.sheets.back();
  const auto r = static_cast<lxw_row_t>(++rows);
  s.number(sheet, r, 0, row.line);
  s.number(sheet, r, 1, row.record);
  s.text(sheet, r, 2, row.id);
  s.text(sheet, r, 3, row.field);
  s.text(sheet, r, 4, row.value);
  s.text(sheet, r, 5, row.problem);
  s.text(sheet, r, 6, row.detail);
  for (std::size_t p = 0; p < problem::kAll.size(); ++p) {
    if (problem::kAll[p] == row.problem) ++s.perProblem[p];
  }
  if (!row.field.empty()) {
    const auto at = s.perField.find(row.field);
    if (at == s.perField.end()) {
      s.perField.emplace(std::string(row.field), 1);
    } else {
      ++at->second;
    }
  }
}

std::optional<std::string> ProblemWorkbook::close() {
  State& s = *state_;
  if (s.book == nullptr) return s.failure;
  if (s.ok) {
    s.writeSummary();
    for (const auto& [sheet, rows] : s.sheets) {
      xlsx().worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(rows), static_cast<lxw_col_t>(kColumns.size() - 1));
      for (std::size_t c = 0; c < kColumns.size(); ++c) {
        xlsx().worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             static_cast<double>(s.widths[c] + 1), nullptr);
      }
    }
  }
  errno = 0;
  const lxw_error closed = xlsx().workbook_close(s.book);
  s.book = nullptr;
  if (closed != LXW_NO_ERROR && s.ok) {
    s.ok = false;
    s.failure = errno != 0 ? std::strerror(errno) : xlsx().lxw_strerror(closed);
  }
  if (!s.ok) return s.failure;
  return std::nullopt;
}

bool ProblemWorkbook::read(const std::function<bool(std::string_view)>& take) {
  State& s = *state_;
  std::string chunk(std::size_t{1} << 16, '\0');
  off_t at = 0;
  for (;;) {
    const ssize_t got = ::pread(s.scratch, chunk.data(), chunk.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      s.failure = std::strerror(errno);
      return false;
    }
    if (got == 0) return true;
    at += got;
    if (!take(std::string_view(chunk.data(), static_cast<std::size_t>(got)))) return false;
  }
}

std::string ProblemWorkbook::failure() const { return state_->failure; }

#else

bool workbooksWritten() { return false; }

struct ProblemWorkbook::State {};

ProblemWorkbook::ProblemWorkbook(const std::filesystem::path&, const std::string&,
                                 const std::optional<platform::FileFacts>&, std::uint64_t)
    : state_(std::make_unique<State>()) {}
ProblemWorkbook::~ProblemWorkbook() = default;
bool ProblemWorkbook::ok() const { return false; }
void ProblemWorkbook::row(const ProblemRow&) {}
std::optional<std::string> ProblemWorkbook::close() { return failure(); }
bool ProblemWorkbook::read(const std::function<bool(std::string_view)>&) { return false; }
std::string ProblemWorkbook::failure() const { return "this build of the program writes no workbook"; }

#endif

}  // namespace qelvo
