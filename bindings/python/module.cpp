// qelvo._core: the Python objects of the caller's columns handed to the embedded grouper as
// values, and its answers handed back. No rule of the classification is here.
#include <Python.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "embed/grouper.h"

namespace py = pybind11;
using qelvo::embed::Records;

namespace {

/// One column of the caller's data: a numpy array of whole numbers, numbers or objects, or a
/// list. The wrapper in __init__.py brings every other form to one of these.
class Column {
 public:
  Column(py::handle values, std::string name) : name_(std::move(name)) {
    if (py::isinstance<py::list>(values)) {
      // kind_ keeps its default, kList, and the array members stay unset.
      list_ = py::reinterpret_borrow<py::list>(values);
      size_ = static_cast<std::size_t>(PyList_GET_SIZE(list_.ptr()));
      return;
    }
    // Borrowed without a type check, so whatever is not a list must already be a numpy array.
    array_ = py::reinterpret_borrow<py::array>(values);
    if (array_.ndim() != 1) throw py::value_error("column " + name_ + " is not one-dimensional");
    size_ = static_cast<std::size_t>(array_.shape(0));
    stride_ = array_.strides(0);
    data_ = static_cast<const char*>(array_.data());
    const char kind = array_.dtype().kind();
    const auto itemSize = array_.dtype().itemsize();
    // Only 8-byte numbers are accepted, because put reads them through pointers of exactly that
    // width. An int32 array has kind 'i' but itemsize 4, and ends in the type error below.
    if (kind == 'i' && itemSize == 8) {
      kind_ = Kind::kInt64;
    } else if (kind == 'u' && itemSize == 8) {
      kind_ = Kind::kUInt64;
    } else if (kind == 'f' && itemSize == 8) {
      kind_ = Kind::kFloat64;
    } else if (kind == 'O') {
      kind_ = Kind::kObject;
    } else {
      throw py::type_error("column " + name_ + ": an array of kind '" + std::string(1, kind) + "'");
    }
  }

  [[nodiscard]] std::size_t size() const { return size_; }

  /// Hands value `row` to `records`. Needs the interpreter lock.
  void put(std::size_t row, Records& records) const {
    // The stride is in bytes and may be negative, hence the signed arithmetic. One column of a
    // row-major table of three int64 columns has stride 24, so row 2 lies 48 bytes in. For a list
    // this stays null and is not read.
    const char* at = data_ + static_cast<std::ptrdiff_t>(row) * stride_;
    switch (kind_) {
      case Kind::kInt64:
        records.integer(*reinterpret_cast<const std::int64_t*>(at));
        return;
      case Kind::kUInt64: {
        const std::uint64_t value = *reinterpret_cast<const std::uint64_t*>(at);
        // Passed as digits because the upper half of the unsigned range, such as
        // 18446744073709551615, does not fit the signed integer call.
        records.text(std::to_string(value));
        return;
      }
      case Kind::kFloat64:
        records.number(*reinterpret_cast<const double*>(at));
        return;
      case Kind::kObject:
        putObject(*reinterpret_cast<PyObject* const*>(at), row, records);
        return;
      case Kind::kList:
        putObject(PyList_GET_ITEM(list_.ptr(), static_cast<Py_ssize_t>(row)), row, records);
        return;
    }
  }

  // Must run before a column holds an object that is not a str, None, float or int, since
  // putObject then tests it against these classes. release() keeps the references, so the raw
  // pointers remain valid without an owner.
  static void setMissingMarkers(py::object pandasNA, py::object numpyInteger, py::object numpyFloating) {
    pandasNA_ = pandasNA.release().ptr();
    numpyInteger_ = numpyInteger.release().ptr();
    numpyFloating_ = numpyFloating.release().ptr();
  }

 private:
  enum class Kind { kList, kInt64, kUInt64, kFloat64, kObject };

  // Sorts one Python object into a text, a whole number, a number or a missing value. The cheap
  // checks for built-in types come first; numpy's float64 is a Python float and is caught there,
  // while float32 reaches the numpy check further down.
  void putObject(PyObject* value, std::size_t row, Records& records) const {
    if (PyUnicode_Check(value)) {
      Py_ssize_t size = 0;
      const char* text = PyUnicode_AsUTF8AndSize(value, &size);
      if (text != nullptr) {
        records.text(std::string_view(text, static_cast<std::size_t>(size)));
      } else {
        // The failed conversion has left an exception set, which must be cleared before more of
        // the Python API is used.
        PyErr_Clear();
        putEscaped(value, row, records);
      }
    } else if (value == Py_None || value == pandasNA_) {
      records.missing();
    } else if (PyFloat_Check(value)) {
      // Bool is a subclass of int in Python, so it is excluded by name; True falls through to the
      // type error.
      records.number(PyFloat_AS_DOUBLE(value));
    } else if (PyLong_Check(value) && !PyBool_Check(value)) {
      int overflow = 0;
      const long long whole = PyLong_AsLongLongAndOverflow(value, &overflow);
      if (overflow == 0) {
        records.integer(whole);
      } else {
        // An int beyond 64 bits is passed as its decimal digits, not cut to fit.
        records.text(py::str(value).cast<std::string>());
      }
    } else if (PyObject_IsInstance(value, numpyInteger_) == 1) {
      // Converts to a Python int and goes round again, so the overflow handling above applies here
      // too. The temporary lives until the call returns.
      putObject(py::int_(py::reinterpret_borrow<py::object>(value)).ptr(), row, records);
    } else if (PyObject_IsInstance(value, numpyFloating_) == 1) {
      records.number(py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>());
    } else {
      throw py::type_error("column " + name_ + ", row " + std::to_string(row) + ": a value of type " +
                           std::string(Py_TYPE(value)->tp_name) +
                           "; a field takes a str, an int, a float or a missing value (None, NaN, pd.NA)");
    }
  }

  /// A text with surrogates, which UTF-8 cannot hold: one read with
  /// encoding_errors="surrogateescape" stands for the file's bytes, and gives them back.
  void putEscaped(PyObject* value, std::size_t row, Records& records) const {
    // The surrogate U+DCE9 becomes the byte E9 again. One outside U+DC80 to U+DCFF, such as
    // U+D800, stands for no byte and makes the call fail.
    PyObject* const bytes = PyUnicode_AsEncodedString(value, "utf-8", "surrogateescape");
    if (bytes == nullptr) {
      PyErr_Clear();
      throw py::value_error("column " + name_ + ", row " + std::to_string(row) +
                            ": a text with surrogates that stand for no bytes; read the file with "
                            "encoding_errors=\"surrogateescape\" or with the encoding it was written in");
    }
    // Takes over the new reference, so the bytes object is freed even if records.text throws, and
    // not before it has returned.
    const py::object owned = py::reinterpret_steal<py::object>(bytes);
    records.text(std::string_view(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes))));
  }

  std::string name_;
  Kind kind_ = Kind::kList;
  py::list list_;
  py::array array_;
  // Points into the buffer of array_, which holds the reference that keeps it alive.
  const char* data_ = nullptr;
  py::ssize_t stride_ = 0;
  std::size_t size_ = 0;

  static inline PyObject* pandasNA_ = nullptr;
  static inline PyObject* numpyInteger_ = nullptr;
  static inline PyObject* numpyFloating_ = nullptr;
};

// Pairs values with names by position; at() throws if there are fewer names than columns. With no
// columns the length check does not run, so front() is not reached on an empty vector.
std::vector<Column> columnsOf(const py::list& values, const std::vector<std::string>& names) {
  std::vector<Column> columns;
  for (std::size_t i = 0; i < values.size(); ++i) columns.emplace_back(values[i], names.at(i));
  for (const Column& column : columns) {
    if (column.size() != columns.front().size()) throw py::value_error("the columns are not all of one length");
  }
  return columns;
}

// Adds rows first to end - 1, going across the columns within a row, so a record receives its
// fields in column order before endRecord closes it. Needs the interpreter lock, as Column::put
// does.
void put(const std::vector<Column>& columns, std::size_t first, std::size_t end, Records& records) {
  for (std::size_t row = first; row < end; ++row) {
    for (const Column& column : columns) column.put(row, records);
    records.endRecord();
  }
}

/// Asked between stages with the lock released: a Ctrl-C waiting in the interpreter stops
/// the work, and its KeyboardInterrupt stays set for the caller.
bool interrupted() {
  // Checking signals may run Python handlers, so the lock is taken back for the length of this
  // call.
  py::gil_scoped_acquire lock;
  return PyErr_CheckSignals() != 0;
}

/// Runs `work` without the interpreter lock; an interruption comes back as the error that
/// PyErr_CheckSignals set.
template <class Work>
auto withoutLock(Work work) {
  try {
    // Declared inside the try block so that its destructor takes the lock back before the handler
    // runs; error_already_set fetches the Python error and needs the lock. Meanwhile, work must
    // not touch Python objects.
    py::gil_scoped_release unlocked;
    return work();
  } catch (const qelvo::embed::Interrupted&) {
    throw py::error_already_set();
  }
}

// Works batch by batch: the values are copied into records under the lock, then classified without
// it. Reusing one Records object bounds the copied data to a batch, however long the columns are.
py::list classify(const py::list& values, const std::vector<std::string>& names) {
  const std::vector<Column> columns = columnsOf(values, names);
  const std::size_t rows = columns.empty() ? 0 : columns.front().size();
  // One str object for each class code, shared by every record that has it.
  std::vector<py::str> texts;
  for (const std::string& code : qelvo::embed::classCodes()) texts.emplace_back(code);

  // The slots start out null and are filled in row order, so the list must not reach Python code
  // before the loop has finished.
  py::list codes(rows);
  Records records;
  for (std::size_t first = 0; first < rows; first += Records::kBatch) {
    const std::size_t end = std::min(rows, first + Records::kBatch);
    records.clear();
    put(columns, first, end, records);
    const std::vector<std::uint8_t> batch = withoutLock([&] { return qelvo::embed::classify(records, interrupted); });
    for (std::size_t i = 0; i < batch.size(); ++i) {
      // PyList_SET_ITEM takes over a reference, so the shared str needs one more for each slot.
      // The batch holds indexes into classCodes(), the order in which texts was built.
      PyList_SET_ITEM(codes.ptr(), static_cast<Py_ssize_t>(first + i), texts[batch[i]].inc_ref().ptr());
    }
    // Catches a Ctrl-C that arrived after the last check inside the batch, before the next one is
    // begun.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  }
  return codes;
}

std::string summarise(const py::list& values, const std::vector<std::string>& names) {
  const std::vector<Column> columns = columnsOf(values, names);
  Records records;
  // Unlike classify, this copies the rows into a single Records, because the summary covers the
  // data as a whole; memory grows with the number of rows.
  put(columns, 0, columns.empty() ? 0 : columns.front().size(), records);
  return withoutLock([&] { return qelvo::embed::summarise(records, interrupted); });
}

/// A text of the core as a str: the bytes of values that are not UTF-8 (an extract read with
/// encoding_errors="surrogateescape") come back as the surrogates they were read as.
py::str textOf(const std::string& text) {
  // The reverse of putEscaped: a stray byte E9 becomes the surrogate U+DCE9.
  PyObject* const decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
  if (decoded == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

py::str explain(const py::list& values, const std::vector<std::string>& names, std::size_t row) {
  const std::vector<Column> columns = columnsOf(values, names);
  const std::size_t rows = columns.empty() ? 0 : columns.front().size();
  // Rows count from 0, so data of 10 rows accepts 0 to 9.
  if (row >= rows) throw py::index_error("row " + std::to_string(row) + " is not a row of the data, which has " +
                                         std::to_string(rows));
  Records record;
  put(columns, row, row + 1, record);
  // The record is the only one in its batch, so its place in the caller's data is passed
  // separately.
  return textOf(qelvo::embed::explain(record, row));
}

std::string groupFile(const std::string& path, const std::string& outputFolder, bool report) {
  // The arguments are already C++ strings here, so no Python object is used while the lock is
  // released.
  return withoutLock([&] { return qelvo::embed::groupFile(path, outputFolder, report, interrupted); });
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The QELVO Grouper's core; use the functions of the qelvo package.";
  // Static because the translator below is a plain function without captures and still needs it
  // after this initialiser has returned.
  static py::exception<qelvo::embed::GroupingError> groupingError(m, "GroupingError", PyExc_RuntimeError);
  // An exception that matches none of the handlers leaves the function again, and pybind11 offers
  // it to the translators registered earlier.
  py::register_exception_translator([](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const qelvo::embed::GroupingError& error) {
      PyErr_SetString(groupingError.ptr(), error.what());
    } catch (const qelvo::embed::ColumnError& error) {
      PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const qelvo::embed::ValueTypeError& error) {
      PyErr_SetString(PyExc_TypeError, error.what());
    }
  });
  m.def("_set_missing_markers", &Column::setMissingMarkers);
  m.def("field_names", &qelvo::embed::fieldNames);
  m.def("find_columns", &qelvo::embed::findColumns, py::arg("columns"), py::arg("mapping"));
  m.def("classify", &classify);
  m.def("summarise", &summarise);
  m.def("explain", &explain);
  m.def("group_file", &groupFile);
}
