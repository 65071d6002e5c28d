#pragma once
#include "episode_file/fixed_text.h"

namespace qelvo {

/// A class code of up to five characters ("" until class codes are assigned).
using ClassCode = FixedText<5>;

}  // namespace qelvo
