# The R side converts arguments and passes the columns on; the values are read in C++
# (src/binding.cpp) and grouped by the package's copy of the grouper's core.

# An error of the package: a condition of class `class` (if any) and "qelvo_error".
qelvo_stop <- function(message, class = NULL) {
  stop(structure(class = c(class, "qelvo_error", "error", "condition"),
                 list(message = message, call = NULL)))
}

# The value of a call into the C++ side, or its error signalled. The C++ side returns its
# errors as conditions, so that they are signalled after its frames have unwound.
qelvo_checked <- function(value) {
  if (inherits(value, "qelvo_error")) stop(value)
  value
}

qelvo_columns <- function(df, columns) {
  if (!is.list(df)) {
    qelvo_stop(paste0("df is a ", class(df)[1], "; give a data.frame or a list of columns"))
  }
  mapping <- character(0)
  if (!is.null(columns)) {
    if (is.null(names(columns)) || any(names(columns) == "")) {
      qelvo_stop("columns maps field names to column names, e.g. c(setting = \"SETTING_CD\")", "qelvo_column_error")
    }
    mapping <- vapply(columns, as.character, character(1))
  }
  theirs <- names(df)
  if (is.null(theirs)) theirs <- rep("", length(df))
  positions <- qelvo_checked(.Call(qelvo_find_columns, as.character(theirs), names(mapping), unname(mapping)))
  list(values = unclass(df)[positions], names = theirs[positions])
}

fields <- function() .Call(qelvo_fields)

classify <- function(df, columns = NULL) {
  cols <- qelvo_columns(df, columns)
  qelvo_checked(.Call(qelvo_classify, cols$values, cols$names))
}

summarise <- function(df, columns = NULL) {
  cols <- qelvo_columns(df, columns)
  jsonlite::fromJSON(qelvo_checked(.Call(qelvo_summarise, cols$values, cols$names)), simplifyVector = FALSE)
}

explain <- function(df, row, columns = NULL) {
  if (!is.numeric(row) || length(row) != 1 || is.na(row) || row < 1 || row != trunc(row)) {
    qelvo_stop("row must be the number of one record, 1 for the first")
  }
  cols <- qelvo_columns(df, columns)
  qelvo_checked(.Call(qelvo_explain, cols$values, cols$names, as.double(row)))
}

group_file <- function(path, output_dir = NULL, report = FALSE) {
  if (!is.character(path) || length(path) != 1 || is.na(path)) {
    qelvo_stop("path must be the path of one episode file")
  }
  folder <- if (is.null(output_dir)) "" else enc2utf8(as.character(output_dir))
  json <- qelvo_checked(.Call(qelvo_group_file, enc2utf8(path), folder, isTRUE(report)))
  invisible(jsonlite::fromJSON(json, simplifyVector = FALSE))
}
