#pragma once
#include "classification/fixed_text.h"

namespace qelvo {

/// A class code of up to five characters ("" until class codes are assigned).
using ClassCode = FixedText<5>;

}  // namespace qelvo
