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
// the lowest byte), into `fields`. False, with `fields` unsure, when any of them may take another
// form: more than eight columns, no number at all, or a negative one of four digits before the
// point, which takes nine.
template <typename K>
[[gnu::always_inline]] inline bool coordinate_fields(const double* values, typename K::Words& fields)
{
    using Doubles = typename K::Doubles;
    using Words = typename K::Words;
    using Mask = typename K::Mask;
    const Doubles value = K::load(values);
    const Doubles magnitude = K::magnitude(value);
    const Doubles thousand = K::splat(1000.0);
    const Doubles half = K::splat(0.5);
    const Doubles product = K::mul(magnitude, thousand);
    // Fields of eight columns: below 9999999 thousandths for positive values, and below 999999.5
    // for negative ones, which leaves a negative one on that half to fixed_3 however it rounds
    // (and NaN, which is below nothing).
    const Mask negative = K::negative(value);
    if (!K::all(K::less(product, K::select(negative, K::splat(999999.5), K::splat(9999999.0)))))
        return false;
    const Doubles truncated = K::toward_zero(product);
    const Doubles rest = K::sub(product, truncated); // exact
    const Words integer = K::whole_numbers(truncated);
    // Rounded to the nearest thousandth as fixed_3 rounds: as the rounded product says unless it
    // is a half, and then as the exact product's distance from the half says, rounded once by the
    // fused multiply-subtract, an exact half to the even neighbour.
    const Doubles beyond_half = K::fused_multiply_sub(magnitude, thousand, K::add(truncated, half));
    const Doubles zero = K::splat(0.0);
    const Mask exact_up = K::either(K::greater(beyond_half, zero), K::both(K::equal(beyond_half, zero), K::odd(integer)));
    const Mask up = K::either(K::greater(rest, half), K::both(K::equal(rest, half), exact_up));
    const Words thousandths = K::add_one_where(up, integer);

    // Thousandths below 10^7 divided by 1000 exactly: (t * 68719477) >> 36.
    const Words whole = K::template shift_right64<36>(K::mul32(thousandths, K::word(68719477)));
    const Words fraction = K::sub64(thousandths, K::mul32(whole, K::word(1000)));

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
    const Words minus = K::but_not(blanks, K::template shift_right64<8>(blanks));
    // '0' in every byte, '.' in byte 4, and '0' less 16, a blank, where the blanks go;
    // a blank that the minus sign takes differs from it in the bits of ' ' ^ '-', 0x0D.
    const Words text = K::sub64(K::add64(digits, K::word(0x3030302E30303030u)), K::both(blanks, K::word(0x1010101010101010u)));
    fields = K::flip_where(negative, text, K::both(minus, K::word(0x0D0D0D0D0D0D0D0Du)));
    return true;
}

// Writes the bead lines of beads [begin, end) of the frame at `out`, as the portable kernel does.
template <typename K> char* generic_bead_lines(char* out, const Frame& frame, std::size_t begin, std::size_t end)
{
    constexpr std::size_t lanes = K::lanes;
    constexpr std::size_t prefix = LinePrefixes::length;
    const LinePrefixes& prefixes = line_prefixes();
    std::size_t bead = begin;
    for (; bead + lanes <= end; bead += lanes) {
        // The columns come from memory, far from the cache since the scene's reading placed them:
        // asked for well ahead, so that the lines never wait for them.
        constexpr std::size_t ahead = 32 * lanes;
        const std::size_t later = std::min(bead + ahead, end - 1);
        __builtin_prefetch(frame.x.data() + later);
        __builtin_prefetch(frame.y.data() + later);
        __builtin_prefetch(frame.z.data() + later);
        __builtin_prefetch(frame.type.data() + later);
        typename K::Words x = K::word(0), y = x, z = x;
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
        // The lines' parts in turn, the prefixes, the fields and the columns at rest, each copied
        // in 32 bytes or 16, the bytes beyond it in its line overwritten by the next part.
        for (std::size_t lane = 0; lane < lanes; ++lane)
            std::memcpy(out + lane * GroFile::common_line, prefixes.of[frame.type[bead + lane]], 32);
        K::store_fields(x, y, z, out + prefix, GroFile::common_line);
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            char* const line = out + lane * GroFile::common_line;
            std::memcpy(line + prefix + 24, at_rest, 16);
            std::memcpy(line + GroFile::common_line - 16, at_rest + sizeof at_rest - 1 - 16, 16);
        }
        out += lanes * GroFile::common_line;
    }
    for (; bead < end; ++bead)
        out = GroFile::bead_line(out, frame.type[bead], frame.x[bead], frame.y[bead], frame.z[bead]);
    return out;
}
