\name{summarise}
\alias{summarise}
\title{What a run of the records of a data frame saw}
\description{
Groups the records of \code{df} and gives the run's summary: the figures of the report that
\command{qelvo-group --report} writes, under the keys of its JSON file (\code{format},
\code{program}, \code{run}, \code{warnings}, \code{records}, \code{classCodes},
\code{ungrouped}, \code{codedFields}, \code{instruments}, \code{repeatedIds}).
}
\usage{
summarise(df, columns = NULL)
}
\arguments{
\item{df}{A data.frame, or a list of columns of one length; see \code{\link{classify}}.}
\item{columns}{\code{NULL}, or a named character vector mapping field names to column names.}
}
\details{
The \code{run} element names no files. Where the report gives a line of the file, the summary
gives the number of the record (the row, 1 for the first).
}
\value{A list with the keys of the report JSON, as \code{jsonlite::fromJSON(simplifyVector = FALSE)} reads it.}
\examples{
extract <- read.csv(system.file("extdata", "input.csv", package = "qelvo"), header = FALSE,
                    colClasses = "character", na.strings = character(0))
summary <- summarise(extract)
summary$records$total
}
