#pragma once
#include "episode_file/fixed_text.h"

namespace qelvo {

/// A key of the weight table as text (up to four characters).
using KeyText = FixedText<4>;

}  // namespace qelvo
