// The R package's entry points: the columns of the caller's data.frame read value by value
// into the embedded grouper, its answers handed back as R values. No rule of the
// classification is here.
#include <cpp11.hpp>
#include <cpp11/declarations.hpp>
#include <R_ext/Rdynload.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "embed/grouper.h"

using qelvo::embed::Records;

namespace {

/// A row that the data does not have.
class RowError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

void prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  static_cast<void>(address);
#endif
}

/// What a column of numbers needs to give a block of texts: the texts one after the other,
/// and where each ends.
struct NumberTexts {
  std::string texts;
  std::vector<std::size_t> ends;
};

/// One column of the caller's data, and how its values are read.
class Column {
 public:
  Column(SEXP values, std::string name) : values_(values), name_(std::move(name)) {
    const bool factor = Rf_isFactor(values);
    if (factor) {
      const SEXP levels = Rf_getAttrib(values, R_LevelsSymbol);
      for (R_xlen_t i = 0; i < Rf_xlength(levels); ++i) {
        levels_.emplace_back(Rf_translateCharUTF8(STRING_ELT(levels, i)));
      }
      kind_ = Kind::kFactor;
    } else if (Rf_isObject(values)) {
      refuse("a column of class " + std::string(CHAR(STRING_ELT(Rf_getAttrib(values, R_ClassSymbol), 0))));
    } else {
      switch (TYPEOF(values)) {
        case STRSXP:
          kind_ = Kind::kCharacter;
          if (!ALTREP(values)) strings_ = STRING_PTR_RO(values);  // read in place, without a call per value
          break;
        case INTSXP: kind_ = Kind::kInteger; break;
        case REALSXP: kind_ = Kind::kDouble; break;
        case LGLSXP: kind_ = Kind::kLogical; break;
        default: refuse(std::string("a column of type ") + Rf_type2char(TYPEOF(values)));
      }
    }
  }

  [[nodiscard]] R_xlen_t size() const { return Rf_xlength(values_); }

  /// The values of rows [first, first + count), as texts, into out[0], out[stride],
  /// out[2 * stride] ...; a number's text is kept in `numbers`. False when one of them is of
  /// no field (check() then says which). A column at a time, so that each of R's vectors is
  /// read in order: row by row, the columns' vectors are too many at once for the processor
  /// to fetch ahead.
  bool values(R_xlen_t first, R_xlen_t count, std::string_view* out, std::size_t stride,
              NumberTexts& numbers) const {
    switch (kind_) {
      case Kind::kCharacter: {
        if (strings_ != nullptr) {
          // The next block's part of the column, fetched while the other columns are read.
          const R_xlen_t ahead = std::min(first + 2 * count, size());
          for (R_xlen_t row = first + count; row < ahead; row += 8) prefetch(strings_ + row);
        }
        const SEXP missing = NA_STRING;
        for (R_xlen_t i = 0; i < count; ++i, out += stride) {
          const SEXP text = strings_ != nullptr ? strings_[first + i] : STRING_ELT(values_, first + i);
          *out = text == missing ? std::string_view() : utf8(text);
        }
        return true;
      }
      case Kind::kFactor: {
        const int* const levels = INTEGER(values_) + first;
        for (R_xlen_t i = 0; i < count; ++i, out += stride) {
          *out = levels[i] == NA_INTEGER ? std::string_view() : levels_[static_cast<std::size_t>(levels[i] - 1)];
        }
        return true;
      }
      case Kind::kInteger: {
        const int* const wholes = INTEGER(values_) + first;
        numberTexts(count, out, stride, numbers, [wholes](R_xlen_t i, Records::NumberText& room) {
          return wholes[i] == NA_INTEGER ? std::string_view() : Records::integerText(wholes[i], room);
        });
        return true;
      }
      case Kind::kDouble: {
        const double* const reals = REAL(values_) + first;
        numberTexts(count, out, stride, numbers, [reals](R_xlen_t i, Records::NumberText& room) {
          return Records::numberText(reals[i], room);  // NA and NaN are NaN: missing
        });
        return true;
      }
      case Kind::kLogical: {
        const int* const logicals = LOGICAL(values_) + first;
        for (R_xlen_t i = 0; i < count; ++i, out += stride) {
          if (logicals[i] != NA_LOGICAL) return false;
          *out = std::string_view();
        }
        return true;
      }
    }
    return true;
  }

  /// Refuses the value of `row` if no field takes it.
  void check(R_xlen_t row) const {
    if (kind_ == Kind::kLogical && LOGICAL(values_)[row] != NA_LOGICAL) {
      refuse("TRUE or FALSE in row " + std::to_string(row + 1));
    }
  }

 private:
  enum class Kind { kCharacter, kFactor, kInteger, kDouble, kLogical };

  /// The text as UTF-8. R keeps one copy of each distinct text, so a column of codes holds a
  /// few texts many times: those already in UTF-8 are remembered by their address.
  std::string_view utf8(SEXP text) const {
    Seen& seen = seen_[(reinterpret_cast<std::uintptr_t>(text) >> 4) % seen_.size()];
    if (seen.text == text) return seen.utf8;
    const char* converted = Rf_translateCharUTF8(text);
    const std::string_view view(converted, converted == CHAR(text) ? static_cast<std::size_t>(LENGTH(text))
                                                                  : std::strlen(converted));
    // A translated copy lasts only until the batch ends (vmaxset): not remembered.
    if (converted == CHAR(text)) seen = {text, view};
    return view;
  }

  /// The texts of `count` numbers, textOf(i, room) of each, kept in `numbers`.
  template <class TextOf>
  static void numberTexts(R_xlen_t count, std::string_view* out, std::size_t stride, NumberTexts& numbers,
                          TextOf textOf) {
    numbers.texts.clear();
    numbers.ends.resize(static_cast<std::size_t>(count));
    Records::NumberText room;
    for (R_xlen_t i = 0; i < count; ++i) {
      numbers.texts += textOf(i, room);
      numbers.ends[static_cast<std::size_t>(i)] = numbers.texts.size();
    }
    // Pointed at only now: the texts may have moved while they grew.
    std::size_t begin = 0;
    for (const std::size_t end : numbers.ends) {
      *out = std::string_view(numbers.texts).substr(begin, end - begin);
      out += stride;
      begin = end;
    }
  }

  [[noreturn]] void refuse(const std::string& what) const {
    throw qelvo::embed::ValueTypeError("column " + name_ + ": " + what +
                                       "; a field takes character, integer, double or factor values (NA missing)");
  }

  struct Seen {
    SEXP text = nullptr;
    std::string_view utf8;
  };

  SEXP values_;
  const SEXP* strings_ = nullptr;
  std::vector<std::string> levels_;
  Kind kind_ = Kind::kCharacter;
  std::string name_;
  mutable std::array<Seen, 64> seen_{};
};

std::vector<Column> columnsOf(SEXP values, SEXP names) {
  std::vector<Column> columns;
  for (R_xlen_t i = 0; i < Rf_xlength(values); ++i) {
    columns.emplace_back(VECTOR_ELT(values, i), Rf_translateCharUTF8(STRING_ELT(names, i)));
  }
  for (const Column& column : columns) {
    if (column.size() != columns.front().size()) {
      throw qelvo::embed::ColumnError("the columns are not all of one length");
    }
  }
  return columns;
}

void put(const std::vector<Column>& columns, R_xlen_t first, R_xlen_t end, Records& records) {
  // Rows a block: their values, looked up a column at a time, stay in the processor's
  // second-level cache until the records take them a row at a time.
  constexpr R_xlen_t kBlockRows = 256;
  const std::size_t width = columns.size();
  std::vector<std::string_view> block(static_cast<std::size_t>(std::min(kBlockRows, end - first)) * width);
  std::vector<NumberTexts> numbers(width);
  const void* const vmax = vmaxget();  // what translating texts to UTF-8 allocated goes after the batch
  for (R_xlen_t start = first; start < end; start += kBlockRows) {
    const R_xlen_t rows = std::min(kBlockRows, end - start);
    bool taken = true;
    for (std::size_t c = 0; c < width; ++c) {
      taken = columns[c].values(start, rows, block.data() + c, width, numbers[c]) && taken;
    }
    if (!taken) {
      // The refusal names the first value of no field in the order of the records.
      for (R_xlen_t row = start; row < start + rows; ++row) {
        for (const Column& column : columns) column.check(row);
      }
    }
    for (std::size_t row = 0; row < static_cast<std::size_t>(rows); ++row) {
      records.record(std::span(block).subspan(row * width, width));
    }
  }
  vmaxset(vmax);
}

/// R's interrupts, asked for between the stages of one call. A pending interrupt (Ctrl-C, Esc)
/// goes through R's own handling: its calling handlers run and may resume the call. The jump
/// that R then makes, to a tryCatch(interrupt = ) or to the top level, is held while the run
/// stops and the C++ frames unwind, and END_CPP11 continues it: the call ends as R's
/// interrupt, never as an error that tryCatch(error = ) would take.
class Interrupts {
 public:
  /// The stop check handed to the core.
  [[nodiscard]] qelvo::embed::StopCheck check() {
    return [this] {
      try {
        cpp11::safe[R_CheckUserInterrupt]();
        return false;
      } catch (const cpp11::unwind_exception& jump) {
        jump_ = jump.token;
        return true;
      }
    };
  }

  /// work(check()), whose Interrupted becomes R's held jump.
  template <class Work>
  auto run(Work work) {
    try {
      return work(check());
    } catch (const qelvo::embed::Interrupted&) {
      if (jump_ == R_NilValue) throw std::logic_error("the run stopped without an interrupt");
      throw cpp11::unwind_exception(jump_);
    }
  }

 private:
  SEXP jump_ = R_NilValue;
};

std::string utf8(SEXP text) { return Rf_translateCharUTF8(STRING_ELT(text, 0)); }

/// An error of the package as the R condition that the R side signals: its own classes
/// before "qelvo_error", so that tryCatch can tell the data's faults from the file's.
cpp11::writable::list condition(const char* subclass, const char* message) {
  cpp11::writable::list error({cpp11::as_sexp(message), R_NilValue});
  error.names() = {"message", "call"};
  cpp11::writable::strings classes;
  if (subclass != nullptr) classes.push_back(subclass);
  for (const char* name : {"qelvo_error", "error", "condition"}) classes.push_back(name);
  error.attr("class") = classes;
  return error;
}

/// work()'s value, or the condition of the error that stopped it.
template <class Work>
SEXP conditionOf(Work work) {
  try {
    return work();
  } catch (const qelvo::embed::ColumnError& error) {
    return condition("qelvo_column_error", error.what());
  } catch (const qelvo::embed::ValueTypeError& error) {
    return condition("qelvo_value_error", error.what());
  } catch (const qelvo::embed::GroupingError& error) {
    return condition("qelvo_file_error", error.what());
  } catch (const RowError& error) {
    return condition(nullptr, error.what());
  }
}

}  // namespace

extern "C" SEXP qelvo_find_columns(SEXP theirs, SEXP ours, SEXP mapped) {
  BEGIN_CPP11
  return conditionOf([&]() -> SEXP {
    std::vector<std::string> columns;
    for (R_xlen_t i = 0; i < Rf_xlength(theirs); ++i) columns.emplace_back(Rf_translateCharUTF8(STRING_ELT(theirs, i)));
    std::map<std::string, std::string> mapping;
    for (R_xlen_t i = 0; i < Rf_xlength(ours); ++i) {
      mapping[Rf_translateCharUTF8(STRING_ELT(ours, i))] = Rf_translateCharUTF8(STRING_ELT(mapped, i));
    }
    const std::vector<std::size_t> found = qelvo::embed::findColumns(columns, mapping);
    cpp11::writable::integers positions(static_cast<R_xlen_t>(found.size()));
    for (std::size_t f = 0; f < found.size(); ++f) positions[static_cast<R_xlen_t>(f)] = static_cast<int>(found[f] + 1);
    return positions;
  });
  END_CPP11
}

extern "C" SEXP qelvo_classify(SEXP values, SEXP names) {
  BEGIN_CPP11
  return conditionOf([&]() -> SEXP {
    const std::vector<Column> columns = columnsOf(values, names);
    const R_xlen_t rows = columns.empty() ? 0 : columns.front().size();
    cpp11::writable::strings texts;
    for (const std::string& code : qelvo::embed::classCodes()) texts.push_back(code);
    cpp11::writable::strings codes(rows);
    Records records;
    for (R_xlen_t first = 0; first < rows; first += static_cast<R_xlen_t>(Records::kBatch)) {
      const R_xlen_t end = std::min<R_xlen_t>(rows, first + static_cast<R_xlen_t>(Records::kBatch));
      records.clear();
      put(columns, first, end, records);
      const std::vector<std::uint8_t> batch =
          Interrupts().run([&](const auto& check) { return qelvo::embed::classify(records, check); });
      for (std::size_t i = 0; i < batch.size(); ++i) {
        SET_STRING_ELT(codes, first + static_cast<R_xlen_t>(i), STRING_ELT(texts, batch[i]));
      }
    }
    return codes;
  });
  END_CPP11
}

extern "C" SEXP qelvo_summarise(SEXP values, SEXP names) {
  BEGIN_CPP11
  return conditionOf([&]() -> SEXP {
    const std::vector<Column> columns = columnsOf(values, names);
    Records records;
    put(columns, 0, columns.empty() ? 0 : columns.front().size(), records);
    return cpp11::as_sexp(Interrupts().run([&](const auto& check) { return qelvo::embed::summarise(records, check); }));
  });
  END_CPP11
}

extern "C" SEXP qelvo_explain(SEXP values, SEXP names, SEXP row) {
  BEGIN_CPP11
  return conditionOf([&]() -> SEXP {
    const std::vector<Column> columns = columnsOf(values, names);
    const R_xlen_t rows = columns.empty() ? 0 : columns.front().size();
    const double number = REAL(row)[0];
    if (number > static_cast<double>(rows)) {
      throw RowError("row " + std::to_string(static_cast<long long>(number)) +
                     " is not a record of the data, which has " + std::to_string(rows));
    }
    const auto index = static_cast<R_xlen_t>(number) - 1;
    Records record;
    put(columns, index, index + 1, record);
    return cpp11::as_sexp(qelvo::embed::explain(record, static_cast<std::size_t>(index)));
  });
  END_CPP11
}

extern "C" SEXP qelvo_group_file(SEXP path, SEXP folder, SEXP report) {
  BEGIN_CPP11
  return conditionOf([&]() -> SEXP {
    const std::string json = Interrupts().run([&](const auto& check) {
      return qelvo::embed::groupFile(utf8(path), utf8(folder), LOGICAL(report)[0] == TRUE, check);
    });
    return cpp11::as_sexp(json);
  });
  END_CPP11
}

extern "C" SEXP qelvo_fields() {
  BEGIN_CPP11
  cpp11::writable::strings names;
  for (const std::string& name : qelvo::embed::fieldNames()) names.push_back(name);
  return names;
  END_CPP11
}

extern "C" void R_init_qelvo(DllInfo* dll) {
  static const R_CallMethodDef kEntries[] = {
      {"qelvo_find_columns", reinterpret_cast<DL_FUNC>(&qelvo_find_columns), 3},
      {"qelvo_classify", reinterpret_cast<DL_FUNC>(&qelvo_classify), 2},
      {"qelvo_summarise", reinterpret_cast<DL_FUNC>(&qelvo_summarise), 2},
      {"qelvo_explain", reinterpret_cast<DL_FUNC>(&qelvo_explain), 3},
      {"qelvo_group_file", reinterpret_cast<DL_FUNC>(&qelvo_group_file), 3},
      {"qelvo_fields", reinterpret_cast<DL_FUNC>(&qelvo_fields), 0},
      {nullptr, nullptr, 0}};
  R_registerRoutines(dll, nullptr, kEntries, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
