\name{group_file}
\alias{group_file}
\title{Group an episode file as qelvo-group does}
\description{
Groups the episode file at \code{path} into \code{<stem>_grouped.csv} in \code{output_dir}, or
beside the file, and with \code{report = TRUE} writes \code{<stem>_report.html} and
\code{<stem>_report.json} beside it: the same files as \command{qelvo-group}.
}
\usage{
group_file(path, output_dir = NULL, report = FALSE)
}
\arguments{
\item{path}{The episode file (CSV, 59 fields a record, no header line).}
\item{output_dir}{The folder for the grouped file, made with its parents when it does not exist
  (as \command{qelvo-group -o} makes it), or \code{NULL} for the input's folder.}
\item{report}{Whether to write the HTML and JSON reports too.}
}
\value{Invisibly, the run's summary: a list with the keys of the report JSON (see
\code{\link{summarise}}).}
\section{Errors}{
A file that \command{qelvo-group} refuses is an error whose message is the one
\command{qelvo-group} prints (without its \code{"qelvo-group: "}); the files are left as
\command{qelvo-group} leaves them: no grouped file, and an earlier one untouched. Its class is
\code{qelvo_file_error} (see \code{\link{classify}}).
}
\examples{
out <- tempfile()
dir.create(out)
summary <- group_file(system.file("extdata", "input.csv", package = "qelvo"), output_dir = out)
list.files(out)
summary$records$total
unlink(out, recursive = TRUE)
}
