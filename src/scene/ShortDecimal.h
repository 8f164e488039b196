#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

namespace beadcast {

// Where double arithmetic is carried out in a wider type (FLT_EVAL_METHOD other than 0, as with
// x87), the division of short_decimal would round twice: the readers then take every number the
// slower, exact way of from_chars.
inline constexpr bool short_decimals_exact = FLT_EVAL_METHOD == 0;

// The value of a decimal of at most 15 digits, `places` of them after the point. Both the digits
// and the power of ten are exact doubles, so one correctly rounded division gives the double
// nearest to the decimal, which is what from_chars gives. Always inlined: the wide kernel calls it
// from code compiled for other processors, whose out-of-line copy must not be the one every
// caller takes.
[[gnu::always_inline]] inline double short_decimal(std::uint64_t digits, std::size_t places)
{
    static constexpr double powers_of_ten[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // Fewer than 16 digits fit a signed integer, whose conversion needs no test of the top bit.
    return static_cast<double>(static_cast<std::int64_t>(digits)) / powers_of_ten[places];
}

} // namespace beadcast
