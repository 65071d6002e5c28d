extract <- read_extract(test_path("data", "input.csv"))
grouped <- read_extract(test_path("data", "input_grouped.csv"))

test_that("the codes of an extract read as text are those of its grouped file", {
  expect_equal(classify(extract), grouped[[60]])
})

test_that("renamed and shuffled columns give the same codes through columns", {
  fields <- c("id", "setting", "assessmentonly", "ageGroup", "phase", "mhls",
              sprintf("honoscaItem%02d", 1:13), sprintf("honosItem%02d", 1:12),
              sprintf("honos65Item%02d", 1:12), sprintf("lsp16Item%02d", 1:16))
  renamed <- stats::setNames(extract, paste0(toupper(fields), "_CD"))
  set.seed(4)
  shuffled <- renamed[sample(ncol(renamed))]
  mapping <- stats::setNames(paste0(toupper(fields), "_CD"), fields)
  expect_equal(classify(shuffled, columns = mapping), grouped[[60]])
  by_name <- stats::setNames(extract, fields)
  expect_equal(classify(by_name[rev(fields)]), grouped[[60]])
})

test_that("integer, double, factor and logical NA columns are graded as their texts", {
  typed <- extract
  for (i in 2:59) {
    column <- extract[[i]]
    if (!all(column %in% c("", as.character(0:9)))) next
    values <- ifelse(column == "", NA, column)
    typed[[i]] <- switch(i %% 3 + 1, as.integer(values), as.double(values), factor(values))
  }
  typed[[59]] <- NA
  expected <- extract
  expected[[59]] <- ""
  expect_equal(classify(typed), classify(expected))
  fraction <- extract
  fraction[[5]] <- 2.5
  as_text <- extract
  as_text[[5]] <- "2.5"
  expect_equal(classify(fraction), classify(as_text))
})

test_that("other types are errors that name the column", {
  flagged <- extract
  flagged[[5]] <- TRUE
  expect_error(classify(flagged), "column V5: TRUE or FALSE in row 1")
  dated <- extract
  dated[[3]] <- as.Date("2024-01-01")
  expect_error(classify(dated), "column V3: a column of class Date")
  expect_error(classify("text"), "give a data.frame")
})

test_that("missing fields are all named", {
  named <- stats::setNames(extract, c("id", "setting", paste0("x", 3:59)))
  expect_error(classify(named[-2]), "no column for the fields setting, assessmentonly")
  expect_error(classify(extract, columns = c(setting = "SETTING_CD")), "setting \\(column SETTING_CD\\)")
})

test_that("the summary has the report's keys and figures", {
  summary <- summarise(extract)
  expect_equal(names(summary), c("format", "program", "run", "files", "warnings", "records", "classCodes",
                                 "ungrouped", "codedFields", "instruments", "repeatedIds"))
  expect_equal(summary$records$total, nrow(extract))
  counted <- vapply(summary$classCodes, function(code) code$count, numeric(1))
  names(counted) <- vapply(summary$classCodes, function(code) code$code, character(1))
  expect_equal(counted[names(counted)], c(table(grouped[[60]]))[names(counted)])
})

test_that("group_file writes the grouped file and returns the report's summary", {
  out <- tempfile()
  dir.create(out)
  on.exit(unlink(out, recursive = TRUE))
  summary <- group_file(test_path("data", "input.csv"), output_dir = out, report = TRUE)
  expect_equal(sort(list.files(out)), c("input_grouped.csv", "input_report.html", "input_report.json"))
  expect_equal(summary, jsonlite::fromJSON(file.path(out, "input_report.json"), simplifyVector = FALSE))
  expect_equal(read_extract(file.path(out, "input_grouped.csv")), grouped)
  absent <- file.path(out, "absent.csv")
  expect_error(group_file(absent, output_dir = out),
               paste0(absent, ": the file does not exist; check the path and choose an existing episode file"),
               fixed = TRUE)
})

test_that("explain ends with the record's code", {
  for (row in c(1, 4, nrow(extract))) {
    road <- strsplit(explain(extract, row), "\n")[[1]]
    expect_equal(road[length(road)], grouped[[60]][row])
    expect_match(road[1], paste0("^Record ", row, ","))
  }
  expect_error(explain(extract, nrow(extract) + 1), "not a record of the data")
})

test_that("every episode fixture of the repository gets the codes of its grouped file", {
  skip_without_repository()
  fixtures <- c(list.files(file.path(source_dir, "tests"), pattern = "\\.csv$", recursive = TRUE, full.names = TRUE),
                file.path(source_dir, "examples", "input.csv"))
  fixtures <- fixtures[!grepl("_grouped\\.csv$", fixtures)]
  compared <- 0
  for (fixture in fixtures) {
    # R's texts cannot hold a NUL byte, so read.csv cannot read such a file as it is.
    if (any(readBin(fixture, "raw", file.size(fixture)) == as.raw(0))) next
    codes <- grouped_codes(fixture)
    if (is.null(codes)) next
    # A last line without a line break is read all the same; R's warning about it is no fault here.
    data <- suppressWarnings(utils::read.csv(fixture, header = FALSE, colClasses = "character",
                                             na.strings = character(0), col.names = paste0("V", 1:59)))
    expect_equal(classify(data), codes, label = basename(fixture))
    compared <- compared + 1
  }
  expect_gt(compared, 10)
})

test_that("a generated file of 100,000 records gets the codes of its grouped file", {
  skip_without_repository()
  generated <- tempfile(fileext = ".csv")
  on.exit(unlink(generated))
  system2(file.path(build_dir, "bench", "qelvo-generate-episodes"), c("--records", "100000", "--seed", "8", generated))
  expect_equal(classify(read_extract(generated)), grouped_codes(generated))
})

test_that("explain gives the text of qelvo-group --explain", {
  skip_without_repository()
  fixture <- file.path(source_dir, "tests", "classification", "data", "all_codes.csv")
  data <- read_extract(fixture)
  for (row in c(1, 12, nrow(data))) {
    printed <- system2(qelvo_group, c("--explain", row, shQuote(fixture)), stdout = TRUE)
    expect_equal(explain(data, row), paste0(paste(printed, collapse = "\n"), "\n"))
  }
})

test_that("fields() gives the 59 field names in record order", {
  expect_identical(fields(), c("id", "setting", "assessmentonly", "ageGroup", "phase", "mhls",
                               sprintf("honoscaItem%02d", 1:13), sprintf("honosItem%02d", 1:12),
                               sprintf("honos65Item%02d", 1:12), sprintf("lsp16Item%02d", 1:16)))
})

test_that("columns of the user's own beside the 59 read without a header are passed over", {
  coded <- extract
  coded$code <- classify(extract)
  coded <- cbind(note = "mine", coded)
  expect_equal(classify(coded), grouped[[60]])
  expect_equal(summarise(coded)$classCodes, summarise(extract)$classCodes)
  expect_equal(explain(coded, 2), explain(extract, 2))
})

test_that("column errors give the number of columns and name the missing, extra and tied ones", {
  named <- stats::setNames(extract, fields())
  twice <- cbind(named, data.frame(Setting = "9", SETTING = "9"))
  cases <- list(
    list(extract[-59], "the data has 58 columns and none named as a field.*V59 is missing"),
    list(cbind(named[-2], SETTING_CD = "3"),
         "no column for the field setting; the data has 59 columns, of which SETTING_CD names no field"),
    list(stats::setNames(extract, paste0("x", 1:59))[-1], "the data has 58 columns and none named as a field"),
    list(twice[-2], "more than one column for the field setting: Setting \\(column 59\\) and SETTING \\(column 60\\)"),
    list(cbind(named, named["phase"]), "phase: phase \\(column 5\\) and phase \\(column 60\\)")
  )
  for (case in cases) expect_error(classify(case[[1]]), case[[2]], class = "qelvo_column_error")
  # columns settles which of two tied columns is the field.
  chosen <- twice[-2]
  chosen$SETTING <- named$setting
  expect_equal(classify(chosen, columns = c(setting = "SETTING")), grouped[[60]])
})

test_that("errors are conditions of the package's classes, which tryCatch tells apart", {
  flagged <- extract
  flagged[[5]] <- TRUE
  out <- tempfile()
  on.exit(unlink(out, recursive = TRUE))
  cases <- list(
    list(function() classify(extract[-1]), "qelvo_column_error"),
    list(function() classify(extract, columns = c(settings = "V2")), "qelvo_column_error"),
    list(function() classify(flagged), "qelvo_value_error"),
    list(function() group_file(file.path(out, "absent.csv"), output_dir = out), "qelvo_file_error"),
    list(function() explain(extract, nrow(extract) + 1), "qelvo_error"),
    list(function() classify("text"), "qelvo_error")
  )
  for (case in cases) {
    caught <- tryCatch(case[[1]](), qelvo_error = function(e) e)
    expect_identical(class(caught), unique(c(case[[2]], "qelvo_error", "error", "condition")))
    expect_null(conditionCall(caught))
  }
})

test_that("group_file makes an output folder that does not exist, as qelvo-group -o does", {
  out <- file.path(tempfile(), "deeper")
  on.exit(unlink(dirname(out), recursive = TRUE))
  group_file(test_path("data", "input.csv"), output_dir = out)
  expect_equal(read_extract(file.path(out, "input_grouped.csv")), grouped)
})

test_that("Ctrl-C stops classify as R's interrupt, which tryCatch(error = ) does not take", {
  skip_on_os("windows")  # a SIGINT is how R is interrupted on Unix
  skip_if_not_installed("processx")
  big_rows <- 2e6  # a second or more of classify, ten times the wait below
  work <- tempfile()
  dir.create(work)
  on.exit(unlink(work, recursive = TRUE))
  ready <- file.path(work, "ready")
  seen <- file.path(work, "seen")
  after <- file.path(work, "after")
  script <- file.path(work, "interrupted.R")
  writeLines(c(
    "library(qelvo)",
    sprintf("extract <- read.csv(%s, header = FALSE, colClasses = 'character', na.strings = character(0))",
            deparse(normalizePath(test_path("data", "input.csv")))),
    sprintf("big <- lapply(extract, rep_len, length.out = %d)", big_rows),
    sprintf("writeLines('ready', %s)", deparse(ready)),
    "result <- withCallingHandlers(",
    "  tryCatch(qelvo::classify(big), error = function(e) 'caught'),",
    sprintf("  interrupt = function(i) writeLines('interrupt', %s))", deparse(seen)),
    sprintf("writeLines(result[1], %s)", deparse(after))
  ), script)
  child <- processx::process$new(file.path(R.home("bin"), "Rscript"), script, stdout = "|", stderr = "|",
                                 env = c("current", R_LIBS = paste(.libPaths(), collapse = .Platform$path.sep),
                                         R_TESTS = ""))
  on.exit(child$kill(), add = TRUE)
  for (i in 1:6000) if (file.exists(ready) || !child$is_alive()) break else Sys.sleep(0.02)
  expect_true(file.exists(ready))
  Sys.sleep(0.1)
  expect_true(child$interrupt())
  child$wait(60000)
  expect_false(child$is_alive())
  # The interrupt reached R's handlers while classify ran, and R then left the script: no
  # "caught", and nothing after the call ran.
  expect_true(file.exists(seen))
  expect_false(file.exists(after))
  expect_false(child$get_exit_status() == 0)
})

test_that("an extract in Latin-1 read as the docs say gets the codes of its grouped file", {
  skip_without_repository()
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path))
  base <- strsplit(readLines(test_path("data", "input.csv"), n = 1), ",")[[1]]
  records <- list(c("caf\xe9", base[-1]), c("caf\xe9", base[-1]), c("caf\xe8", base[-1]),
                  c("x\xe9", "\xe9", base[-(1:2)]), c("y", base[2:6], "\xe9", base[-(1:7)]))
  writeLines(vapply(records, paste, character(1), collapse = ","), path, useBytes = TRUE)
  data <- utils::read.csv(path, header = FALSE, colClasses = "character", na.strings = character(0),
                          encoding = "latin1")
  expect_equal(classify(data), grouped_codes(path))
  expect_equal(classify(data)[4], "999Z")
})

test_that("the R code of docs/r.md and the README runs as written and gets the grouped file's codes", {
  skip_without_repository()
  # The code blocks (indented four spaces) of a Markdown file, or of one of its sections.
  code_blocks <- function(path, section = NULL) {
    lines <- readLines(path, encoding = "UTF-8")
    if (!is.null(section)) {
      start <- match(paste("##", section), lines)
      end <- start + match(TRUE, startsWith(lines[-(1:start)], "## "))
      lines <- lines[start:(end - 1)]
    }
    code <- startsWith(lines, "    ") | (lines == "" & c(FALSE, head(startsWith(lines, "    "), -1)))
    runs <- rle(code)
    ends <- cumsum(runs$lengths)
    blocks <- Map(function(from, to) substring(lines[from:to], 5), ends - runs$lengths + 1, ends)[runs$values]
    Filter(function(block) !inherits(try(parse(text = block), silent = TRUE), "try-error"), blocks)
  }
  blocks <- c(code_blocks(file.path(source_dir, "docs", "r.md")),
              code_blocks(file.path(source_dir, "README.md"), "In R and Python"))
  expect_gte(length(blocks), 4)

  home <- tempfile()
  dir.create(file.path(home, "examples"), recursive = TRUE)
  old <- setwd(home)
  on.exit({
    setwd(old)
    unlink(home, recursive = TRUE)
  })
  # Odd values, short records (the first among them), quoted ids with line breaks and blanks in values.
  system2(file.path(build_dir, "bench", "qelvo-generate-episodes"),
          c("--records", "20000", "--seed", "8", file.path(home, "examples", "input.csv")))
  expected <- grouped_codes(file.path(home, "examples", "input.csv"))
  reader <- new.env(parent = globalenv())
  checked <- 0
  for (block in blocks) {
    for (expression in parse(text = block)) {
      printed <- utils::capture.output(eval(expression, reader))
      if (is.call(expression) && identical(expression[[1]], as.name("<-")) &&
          identical(all.vars(expression[[2]])[1], "extract")) {
        expect_equal(classify(reader$extract), expected, label = deparse(expression)[1])
        if (!is.null(reader$extract$code)) expect_equal(reader$extract$code, expected)
        checked <- checked + 1
      }
      if (any(grepl("^Record ", printed))) expect_true(printed[length(printed)] %in% expected)
    }
  }
  expect_gte(checked, 4)
})
