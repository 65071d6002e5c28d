\name{explain}
\alias{explain}
\title{The road of one record}
\description{
How one record of \code{df} is graded: the text \command{qelvo-group --explain} prints, its
fields as read and normalised, its record measures, its weight row, its scores against their
thresholds and each of the four steps of its class code, the code alone on the last line.
}
\usage{
explain(df, row, columns = NULL)
}
\arguments{
\item{df}{A data.frame, or a list of columns of one length; see \code{\link{classify}}.}
\item{row}{The number of the record, 1 for the first row.}
\item{columns}{\code{NULL}, or a named character vector mapping field names to column names.}
}
\value{One character string; print it with \code{cat()}. It names the record and its line by
\code{row}.}
\examples{
extract <- read.csv(system.file("extdata", "input.csv", package = "qelvo"), header = FALSE,
                    colClasses = "character", na.strings = character(0))
cat(explain(extract, 3))
}
