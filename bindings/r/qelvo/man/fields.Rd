\name{fields}
\alias{fields}
\title{The 59 field names}
\description{
The names of the 59 fields of an episode record, in record order: the names by which
\code{\link{classify}} and the other functions find the columns of a data frame.
}
\usage{
fields()
}
\value{A character vector of 59 names, from \code{"id"} to \code{"lsp16Item16"}.}
\examples{
extract <- read.csv(system.file("extdata", "input.csv", package = "qelvo"), header = FALSE,
                    colClasses = "character", na.strings = character(0))
names(extract) <- fields()
head(classify(extract))
}
