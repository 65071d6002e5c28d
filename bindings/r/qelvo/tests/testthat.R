library(testthat)
library(qelvo)

test_check("qelvo")
