// How the wide kernels find the three numbers of a record and their digits, from marks of the 16
// bytes at the start of each number in lanes of 16 bits of one 64-bit word: x in bits 0 to 15, y in
// 16 to 31 and z in 32 to 47, bit i of a lane for byte i of the number's 16.
//
// Included, like GenericScan.h, inside each wide kernel's namespace, after the headers it needs.

// The layout of a number the kernels read: whether it starts with a minus, where its first byte
// that is neither a digit nor that minus stands (`point`), and where it ends (`end`, equal to point
// when that byte is no decimal point), as the index 256 * minus + 16 * end + point. For each layout:
// shuffle indices that move its digits, the minus and the point left out, to the end of 16 bytes,
// with zeros (index 0x80) before them, and 10^places, negative for a minus, where places is the
// number of digits after the point. Dividing by a negative power gives the value its sign, as
// negating the quotient does, zero included.
struct NumberLayouts {
    static constexpr unsigned count = 512;
    unsigned char gather[count][16] = {};
    double divisor[count] = {};
    constexpr NumberLayouts()
    {
        for (unsigned layout = 0; layout < count; ++layout) {
            const unsigned minus = layout >> 8, end = (layout >> 4) & 15, point = layout & 15;
            const bool has_point = point < end;
            unsigned char digits[16] = {};
            unsigned kept = 0;
            for (unsigned at = minus; at < end; ++at)
                if (!(has_point && at == point))
                    digits[kept++] = static_cast<unsigned char>(at);
            for (unsigned out = 0; out < 16; ++out)
                gather[layout][out] = out + kept < 16 ? 0x80 : digits[out + kept - 16];
            double power = 1;
            for (unsigned place = has_point ? end - point - 1 : 0; place > 0; --place)
                power *= 10;
            divisor[layout] = minus ? -power : power;
        }
    }
};
constexpr NumberLayouts number_layouts{};

constexpr std::uint64_t lane_firsts = 0x0000000100010001u;       // bit 0 of each lane
constexpr std::uint64_t lane_lasts = lane_firsts << 15;           // bit 15 of each lane
constexpr std::uint64_t lane_low_bits = lane_lasts - lane_firsts; // bits 0 to 14 of each lane
// The lanes of the numbers that shape bits say take their whole word.
constexpr std::uint64_t whole_lanes(unsigned shape)
{
    return ((shape & 1) ? 0xFFFFu : 0) | ((shape & 2) ? 0xFFFF0000u : 0) | ((shape & 4) ? 0xFFFF00000000u : 0);
}
constexpr std::uint64_t whole_lanes_of[8] = {whole_lanes(0), whole_lanes(1), whole_lanes(2), whole_lanes(3),
                                             whole_lanes(4), whole_lanes(5), whole_lanes(6), whole_lanes(7)};

// What the reads of numbers need of their 16 bytes each, one bit per byte in the lanes: digits,
// digits or a minus in the first byte, points, white space, and e or E.
struct NumberMarks {
    std::uint64_t digit, lead, point, space, exponent;
};

// Where the three numbers of a record end, in lanes, and the layout of each.
struct NumberEnds {
    std::uint64_t end;    // in each lane, the bit of the first byte after the number
    std::uint64_t whole;  // the end bits of the numbers that white space follows
    std::uint64_t unread; // nonzero in the lanes of numbers that the kernel does not read
    unsigned layout[3];   // of each number, an index of number_layouts

    // All three read, and each the whole of its word or not as `shape` says.
    bool as_shaped(unsigned shape) const { return (unread | (whole ^ (end & whole_lanes_of[shape]))) == 0; }

    // numbers() of the generic algorithm.
    unsigned found() const
    {
        unsigned found = 0;
        for (unsigned axis = 0; axis < 3; ++axis) {
            const auto lane = [axis](std::uint64_t bits) { return (bits >> (16 * axis)) & 0xFFFFu; };
            if (lane(unread) == 0)
                found |= (8u | (lane(whole) != 0)) << axis;
        }
        return found;
    }
};

// The numbers the kernels read: a minus, then digits with or without a point, at most 15 bytes,
// then a byte that does not continue the number and is no e or E. (A plus, which the simulation
// does not write, is left to the word-by-word reads.)
[[gnu::always_inline]] inline NumberEnds number_ends(const NumberMarks& marks)
{
    // Bit 15 left out, no lane is all ones, and no carry crosses into the next lane: each lane gets
    // one bit of first_other and one of end, at 15 at the most.
    const std::uint64_t leading = marks.lead & lane_low_bits;
    const std::uint64_t first_other = ~leading & (leading + lane_firsts);
    const std::uint64_t through_point = leading | (marks.point & first_other & lane_low_bits);
    const std::uint64_t end = ~through_point & (through_point + lane_firsts);
    // Bit 15 of the lanes with a digit before the end.
    const std::uint64_t has_digit = ((marks.digit & (end - lane_firsts)) + lane_low_bits) & lane_lasts;
    // An exponent after the number, or a number that may go on past byte 15.
    const std::uint64_t stops = marks.exponent | ((marks.digit | marks.point) & lane_lasts);
    const std::uint64_t minus = marks.lead & ~marks.digit; // in the first bit of a lane, if anywhere
    const auto layout = [end, first_other, minus](unsigned shift) {
        return static_cast<unsigned>((minus >> shift) & 1) << 8 |
               static_cast<unsigned>(__builtin_ctzll(end >> shift)) << 4 |
               static_cast<unsigned>(__builtin_ctzll(first_other >> shift));
    };
    return {end, end & marks.space, (has_digit ^ lane_lasts) | (end & stops), {layout(0), layout(16), layout(32)}};
}

// The divisors of the three numbers, whose digits the kernel has set.
[[gnu::always_inline]] inline void set_divisors(const NumberEnds& ends, Quotients& centre, std::size_t record)
{
    for (unsigned axis = 0; axis < 3; ++axis)
        centre.divisor[axis][record] = number_layouts.divisor[ends.layout[axis]];
}
