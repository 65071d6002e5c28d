\name{classify}
\alias{classify}
\title{Class codes of the records of a data frame}
\description{
Gives each record (row) of \code{df} its QELVO 1.1 class code, exactly as \command{qelvo-group}
gives it to the same record in an episode file.
}
\usage{
classify(df, columns = NULL)
}
\arguments{
\item{df}{A data.frame, or a list of columns of one length, one record a row.}
\item{columns}{\code{NULL}, or a named character vector (or list) that maps field names to the
  names of \code{df}'s columns, e.g. \code{c(setting = "SETTING_CD")}. Fields it does not name
  are found by their own names.}
}
\details{
Columns are found by the 59 field names (\code{id}, \code{setting}, \code{assessmentonly},
\code{ageGroup}, \code{phase}, \code{mhls}, \code{honoscaItem01} to \code{honoscaItem13},
\code{honosItem01} to \code{honosItem12}, \code{honos65Item01} to \code{honos65Item12},
\code{lsp16Item01} to \code{lsp16Item16}; \code{\link{fields}()} gives them) in any case, an exact
name before one that differs in case, or through \code{columns}. When no column bears a field
name, they go by position: the 59 columns when \code{df} has exactly 59, else the columns
\code{V1} to \code{V59} (as \code{read.csv(header = FALSE)} names them), other columns, such as
a code column added to the frame, passed over. Two columns that could both be one field (the
same name twice, or names that differ in case with no exact one) are an error naming both;
\code{columns} chooses one.

Values: character as it stands (\code{""} and \code{NA} are missing); integer and double as
their decimal text (a whole double as its integer, so \code{2} is \code{"2"}; any other double
as its shortest text, so \code{2.5} is an invalid code as in a file; \code{NA} and \code{NaN}
missing); a factor by its labels; a logical \code{NA} is missing. Any other type, and
\code{TRUE} or \code{FALSE}, is an error naming the column.
}
\value{A character vector of the class codes, one for each row.}
\section{Errors and interrupts}{
Errors are conditions of class \code{qelvo_error} (and \code{error}): \code{qelvo_column_error}
when the columns do not give the fields, \code{qelvo_value_error} for a value of a type that no
field takes, \code{qelvo_file_error} when \code{\link{group_file}} cannot group a file; their
messages give the number of columns and name the columns and fields at fault.

An interrupt (Ctrl-C, Esc) stops a long call between two stages of the run as R's own
interrupt: \code{tryCatch(..., error = )} does not take it, \code{tryCatch(..., interrupt = )}
does.
}
\seealso{\code{\link{summarise}}, \code{\link{explain}}, \code{\link{group_file}}, \code{\link{fields}}}
\examples{
extract <- read.csv(system.file("extdata", "input.csv", package = "qelvo"), header = FALSE,
                    colClasses = "character", na.strings = character(0))
codes <- classify(extract)
table(codes)[1:5]
}
