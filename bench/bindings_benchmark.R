# What classify costs beside the read of a data frame: data.table::fread of a generated file,
# with its default types and with every column as character, then qelvo::classify; the wall
# time of each and how much the classification added to the process's peak resident memory.
#
#   Rscript bench/bindings_benchmark.R FILE [REPEATS]     (qelvo and data.table installed)
args <- commandArgs(TRUE)
path <- args[1]
repeats <- if (length(args) > 1) as.integer(args[2]) else 3L
suppressPackageStartupMessages({
  library(data.table)
  library(qelvo)
})
setDTthreads(1)  # as read.csv and pandas: one thread

peak_kb <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(sub("^VmHWM:\\s*([0-9]+).*$", "\\1", grep("^VmHWM:", status, value = TRUE)))
}
reset_peak <- function() writeLines("5", "/proc/self/clear_refs")

size_mb <- file.size(path) / 1e6
ways <- list("default types" = function() fread(path, header = FALSE, fill = TRUE),
             "character" = function() fread(path, header = FALSE, fill = TRUE, colClasses = "character",
                                            na.strings = NULL))
figures <- list()
for (r in seq_len(repeats)) {
  for (way in names(ways)) {
    invisible(gc())
    read <- system.time(frame <- ways[[way]]())[["elapsed"]]
    invisible(gc())
    reset_peak()
    before <- peak_kb()
    took <- system.time(codes <- classify(frame))[["elapsed"]]
    added <- (peak_kb() - before) / 1e3
    figures[[way]] <- rbind(figures[[way]], c(read, took, added))
    cat(sprintf("%-14s run %d: read %.3f s, classify %.3f s (%.3f x), peak +%.1f MB (%.3f x the file)\n",
                way, r, read, took, took / read, added, added / size_mb))
    rm(frame, codes)
  }
}
cat(sprintf("file %s: %.1f MB\n", path, size_mb))
for (way in names(figures)) {
  m <- apply(figures[[way]], 2, stats::median)
  cat(sprintf("median, %s: read %.3f s, classify %.3f s (%.3f x the read), peak +%.1f MB (%.3f x the file)\n",
              way, m[1], m[2], m[2] / m[1], m[3], m[3] / size_mb))
}
