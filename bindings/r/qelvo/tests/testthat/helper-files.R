read_extract <- function(path) {
  utils::read.csv(path, header = FALSE, colClasses = "character", na.strings = character(0))
}

# The repository and its build, when the tests run from its suite (scripts/test.d/60-bindings.sh).
source_dir <- Sys.getenv("QELVO_SOURCE_DIR")
build_dir <- Sys.getenv("QELVO_BUILD_DIR")
qelvo_group <- file.path(build_dir, "cli", "qelvo-group")
skip_without_repository <- function() {
  skip_if(source_dir == "" || build_dir == "", "QELVO_SOURCE_DIR and QELVO_BUILD_DIR are not set")
}

# The class codes of the grouped file qelvo-group writes for `path`, or NULL when it refuses it.
grouped_codes <- function(path) {
  out <- tempfile()
  dir.create(out)
  on.exit(unlink(out, recursive = TRUE))
  status <- system2(qelvo_group, c("-o", shQuote(out), shQuote(path)), stdout = FALSE, stderr = FALSE)
  if (status != 0) return(NULL)
  grouped <- file.path(out, sub("\\.[^.]*$", "_grouped.csv", basename(path)))
  lines <- suppressWarnings(utils::read.csv(grouped, header = FALSE, colClasses = "character",
                                            na.strings = character(0)))
  lines[[ncol(lines)]]
}
