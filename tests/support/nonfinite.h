// The non-finite doubles (NaN and infinity) the tests write into records and channels.
#ifndef ORVANE_SUPPORT_NONFINITE_H
#define ORVANE_SUPPORT_NONFINITE_H

#include <limits>

// A quiet NaN.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Positive infinity.
inline constexpr double kInf = std::numeric_limits<double>::infinity();

#endif
