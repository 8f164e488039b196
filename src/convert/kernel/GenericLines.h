// The structure file's bead lines, several beads at a time, written once over a kernel of vector
// operations K: K::lanes coordinates in a vector of doubles (K::Doubles), with a 64-bit word for
// each (K::Words), in which comparisons leave all ones where they hold. The fields of the three
// coordinates of each bead are computed in vectors by the rules of fixed_3 in GroFile.cpp, and the
// lines put together from their type's prefix, their fields and the columns at rest; any group of
// beads with a coordinate of another form, or a type outside the table, is written line by line
// by GroFile::bead_line, as the portable kernel writes every line.
//
// Included inside each wide kernel's namespace, after the headers it needs.

// The field "%8.3f" of each of K::lanes coordinates, in a word of eight characters (the first in
// the lowest byte), into `fields`. False, with `fields` unset, when any of them takes another
// form: more than eight columns, no number at all, or a negative one of four digits before the
// point, which takes nine.
template <typename K> [[gnu::always_inline]] inline bool coordinate_fields(const double* values, std::uint64_t* fields)
{
    using Doubles = typename K::Doubles;
    using Words = typename K::Words;
    const Doubles value = K::load(values);
    const Doubles magnitude = K::magnitude(value);
    const Doubles thousand = K::splat(1000.0);
    const Doubles half = K::splat(0.5);
    const Doubles product = K::mul(magnitude, thousand);
    const Words fits = K::less(product, K::splat(9999999.0));
    // Products that do not fit (a NaN among them) are left out as zeros, so that none is converted.
    const Doubles kept = K::doubles(K::both(K::bits(product), fits));
    const Doubles truncated = K::toward_zero(kept);
    const Doubles rest = K::sub(kept, truncated); // exact
    // The whole number below 2^24 stands in the low bits of the double 2^52 + truncated.
    const Words integer = K::both(K::bits(K::add(truncated, K::splat(0x1p52))), K::word(0xFFFFFFFFu));

    // Rounded to the nearest thousandth as the rounded product says, unless it lies too near a
    // half to tell: then the exact product's distance from the half does, rounded once by the fused
    // multiply-subtract and so never to the other sign, and an exact half goes to the even one.
    const Words near_half = K::not_greater(K::magnitude(K::sub(rest, half)), K::mul(kept, K::splat(0x1p-50)));
    const Doubles beyond_half = K::fused_multiply_sub(magnitude, thousand, K::add(truncated, half));
    const Doubles zero = K::splat(0.0);
    const Words odd = K::equal64(K::both(integer, K::word(1)), K::word(1));
    const Words exact_up = K::either(K::greater(beyond_half, zero), K::both(K::equal(beyond_half, zero), odd));
    const Words up = K::either(K::but_not(K::greater(rest, half), near_half), K::both(exact_up, near_half));
    const Words thousandths = K::sub64(integer, up); // up is -1 where they round up

    // Thousandths below 10^7 divided by 1000 exactly: (t * 68719477) >> 36.
    const Words whole = K::template shift_right64<36>(K::mul32(thousandths, K::word(68719477)));
    const Words fraction = K::sub64(thousandths, K::mul32(whole, K::word(1000)));
    const Words negative = K::negative(K::bits(value));
    const Words four_digits_negative = K::but_not(negative, K::less64(whole, K::word(1000)));
    if (!K::all(K::but_not(fits, four_digits_negative)))
        return false;

    // The digits from 16-bit lanes, in the lanes' own arithmetic, where no lane borrows from the
    // next: the whole part and the fraction in lanes 0 and 2 of each word, then each of them split
    // into its hundreds and the rest (x / 100 is (x * 5243) >> 19 below 43,699), in lanes 0 to 3,
    // then each of those below 100 into tens ((y * 6554) >> 16) and units, in its two bytes:
    // w3 w2 | w1 w0 | 0 f2 | f1 f0, the 0 where the point goes.
    const Words parts = K::either(whole, K::template shift_left64<32>(fraction));
    const Words hundreds = K::template shift_right16<3>(K::high16_product(parts, K::word(0x147B147B147B147Bu)));
    const Words below_hundred = K::sub64(parts, K::low16_product(hundreds, K::word(0x0064006400640064u)));
    const Words pairs = K::either(hundreds, K::template shift_left64<16>(below_hundred));
    const Words tens = K::high16_product(pairs, K::word(0x199A199A199A199Au));
    const Words units = K::sub64(pairs, K::low16_product(tens, K::word(0x000A000A000A000Au)));
    const Words digits = K::either(tens, K::template shift_left64<8>(units));

    // Blanks for the zeros before the first digit of the whole part (its units digit is always
    // written), and a minus sign in the last of those blanks, where the value is negative.
    const Words zeros = K::both(K::zero_bytes(digits), K::word(0x0000000000FFFFFFu));
    const Words blanks = K::but_not(zeros, K::add64(zeros, K::word(1)));
    const Words minus = K::both(K::but_not(blanks, K::template shift_right64<8>(blanks)), negative);
    Words text = K::add64(digits, K::word(0x3030302E30303030u)); // '0' in every byte, '.' in byte 4
    text = K::either(K::but_not(text, blanks), K::both(blanks, K::word(0x2020202020202020u)));
    text = K::either(K::but_not(text, minus), K::both(minus, K::word(0x2D2D2D2D2D2D2D2Du)));
    K::store(fields, text);
    return true;
}

// Writes the bead lines of beads [begin, end) of the frame at `out`, as the portable kernel does.
template <typename K> char* generic_bead_lines(char* out, const Frame& frame, std::size_t begin, std::size_t end)
{
    constexpr std::size_t lanes = K::lanes;
    const LinePrefixes& prefixes = line_prefixes();
    std::size_t bead = begin;
    for (; bead + lanes <= end; bead += lanes) {
        std::uint64_t x[lanes], y[lanes], z[lanes];
        bool common = coordinate_fields<K>(frame.x.data() + bead, x);
        common = coordinate_fields<K>(frame.y.data() + bead, y) && common;
        common = coordinate_fields<K>(frame.z.data() + bead, z) && common;
        for (std::size_t lane = 0; lane < lanes; ++lane)
            common = common && static_cast<unsigned>(frame.type[bead + lane]) < static_cast<unsigned>(type_count);
        if (!common) {
            for (std::size_t lane = 0; lane < lanes; ++lane)
                out = GroFile::bead_line(out, frame.type[bead + lane], frame.x[bead + lane], frame.y[bead + lane],
                                         frame.z[bead + lane]);
            continue;
        }
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            std::memcpy(out, prefixes.of[frame.type[bead + lane]], LinePrefixes::length);
            std::memcpy(out + LinePrefixes::length, &x[lane], 8);
            std::memcpy(out + LinePrefixes::length + 8, &y[lane], 8);
            std::memcpy(out + LinePrefixes::length + 16, &z[lane], 8);
            std::memcpy(out + LinePrefixes::length + 24, at_rest, sizeof at_rest - 1);
            out += GroFile::common_line;
        }
    }
    for (; bead < end; ++bead)
        out = GroFile::bead_line(out, frame.type[bead], frame.x[bead], frame.y[bead], frame.z[bead]);
    return out;
}
