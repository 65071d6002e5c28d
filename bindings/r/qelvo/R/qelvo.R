# The R side converts arguments and passes the columns on; the values are read in C++
# (src/binding.cpp) and grouped by the package's copy of the grouper's core.

qelvo_columns <- function(df, columns) {
  if (!is.list(df)) {
    stop("df is a ", class(df)[1], "; give a data.frame or a list of columns", call. = FALSE)
  }
  mapping <- character(0)
  if (!is.null(columns)) {
    if (is.null(names(columns)) || any(names(columns) == "")) {
      stop("columns maps field names to column names, e.g. c(setting = \"SETTING_CD\")", call. = FALSE)
    }
    mapping <- vapply(columns, as.character, character(1))
  }
  theirs <- names(df)
  if (is.null(theirs)) theirs <- rep("", length(df))
  positions <- .Call(qelvo_find_columns, as.character(theirs), names(mapping), unname(mapping))
  list(values = unclass(df)[positions], names = theirs[positions])
}

classify <- function(df, columns = NULL) {
  cols <- qelvo_columns(df, columns)
  .Call(qelvo_classify, cols$values, cols$names)
}

summarise <- function(df, columns = NULL) {
  cols <- qelvo_columns(df, columns)
  jsonlite::fromJSON(.Call(qelvo_summarise, cols$values, cols$names), simplifyVector = FALSE)
}

explain <- function(df, row, columns = NULL) {
  if (!is.numeric(row) || length(row) != 1 || is.na(row) || row < 1 || row != trunc(row)) {
    stop("row must be the number of one record, 1 for the first", call. = FALSE)
  }
  cols <- qelvo_columns(df, columns)
  .Call(qelvo_explain, cols$values, cols$names, as.double(row))
}

group_file <- function(path, output_dir = NULL, report = FALSE) {
  if (!is.character(path) || length(path) != 1 || is.na(path)) {
    stop("path must be the path of one episode file", call. = FALSE)
  }
  folder <- if (is.null(output_dir)) "" else enc2utf8(as.character(output_dir))
  json <- .Call(qelvo_group_file, enc2utf8(path), folder, isTRUE(report))
  invisible(jsonlite::fromJSON(json, simplifyVector = FALSE))
}
