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
