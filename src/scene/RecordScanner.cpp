#include "scene/RecordScanner.h"

#include "scene/SceneCursor.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The wide kernel: AVX2, BMI1 and POPCNT, chosen at run time on processors that have them.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BEADCAST_WIDE_KERNEL 1
#include <immintrin.h>
#define WIDE_TARGET __attribute__((target("avx2,bmi,popcnt")))
#endif

namespace {

// Text is taken this many bytes at a time: their word starts stay in the processor's first cache.
constexpr std::size_t chunk = 8192;
// A record is 17 tokens, at most one word each, and the word after them tells where the last ends.
constexpr std::size_t words_per_record = 18;
constexpr std::size_t most_records_per_chunk = chunk / RecordScanner::ShortestRecord + 1;
// A start marks every other byte at most, and the kernels write up to 16 entries past the count.
constexpr std::size_t most_starts = chunk / 2 + 1 + 16;

std::uint64_t load8(const char* text)
{
    std::uint64_t bytes;
    std::memcpy(&bytes, text, sizeof bytes);
    return bytes;
}

// Where the words of a record stand, counted from its first word, for each way its three numbers
// may end: bit k set when number k takes its whole word, so that the token after it is the next
// word; clear when the rest of its word is that token.
struct Shape {
    unsigned char y, z, colour, next;
};
struct Shapes {
    Shape shape[8] = {};
    constexpr Shapes()
    {
        for (unsigned bits = 0; bits < 8; ++bits) {
            const unsigned y = 3 + ((bits & 1) ? 2 : 1);
            const unsigned z = y + ((bits & 2) ? 2 : 1);
            const unsigned tenth = z + ((bits & 4) ? 2 : 1); // the word of position 10
            shape[bits] = {static_cast<unsigned char>(y), static_cast<unsigned char>(z),
                           static_cast<unsigned char>(tenth + 5), static_cast<unsigned char>(tenth + 8)};
        }
    }
    constexpr const Shape& operator[](unsigned bits) const { return shape[bits]; }
};
constexpr Shapes shapes{};

// The twelve colour words, placed by a multiplicative hash of their first eight bytes (fewer if
// shorter) and their length, which sends no two to one slot.
struct Colour {
    char text[16];
    unsigned length;
    int type;
};
constexpr std::uint64_t colour_hash = 0x9be3cecb8c497c69u;
constexpr unsigned colour_slots = 16;

constexpr unsigned colour_slot(std::uint64_t head, unsigned length)
{
    return static_cast<unsigned>(((head ^ length) * colour_hash) >> 60);
}

struct ColourTable {
    Colour slot[colour_slots] = {};
    bool distinct = true;
    constexpr ColourTable()
    {
        const char* const words[] = {"Red}",    "Orange}", "Yellow}",  "Green}",  "Blue}",   "BlueViolet}",
                                     "Violet}", "Cyan}",   "Magenta}", "Gray05}", "Gray10}", "Gray15}"};
        int type = 0;
        for (const char* word : words) {
            unsigned length = 0;
            std::uint64_t head = 0;
            for (; word[length]; ++length)
                if (length < 8)
                    head |= static_cast<std::uint64_t>(static_cast<unsigned char>(word[length])) << (8 * length);
            Colour& colour = slot[colour_slot(head, length)];
            distinct = distinct && colour.length == 0;
            for (unsigned i = 0; i < length; ++i)
                colour.text[i] = word[i];
            colour.length = length;
            colour.type = type++;
        }
    }
};
constexpr ColourTable colours{};
static_assert(colours.distinct, "two colour words share a slot");

// The first eight bytes of a word of `length` bytes, the rest cleared.
std::uint64_t word_head(const char* word, unsigned length)
{
    return load8(word) & (~std::uint64_t{0} >> (8 * (8 - std::min(length, 8u))));
}

// The kernel for any processor: SSE2 where there is SSE2, else byte by byte.
struct Portable {
    // One bit per byte of 64, set for white space.
    static std::uint64_t space_marks(const char* text)
    {
#if defined(__SSE2__)
        std::uint64_t marks = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * part));
            marks |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(space_bytes(bytes))))
                     << (16 * part);
        }
        return marks;
#else
        std::uint64_t marks = 0;
        for (unsigned i = 0; i < 64; ++i)
            marks |= static_cast<std::uint64_t>(SceneCursor::is_space(text[i])) << i;
        return marks;
#endif
    }

    // The offsets of the bytes of text[0, length) that start a word: not white space, and first or
    // after white space. Returns how many.
    static std::size_t word_starts(const char* text, std::size_t length, std::uint32_t* starts)
    {
        std::size_t count = 0;
        std::uint64_t word_before = 0; // the last byte of the block before is a word byte
        for (std::size_t block = 0; block < length; block += 64) {
            const std::uint64_t word = ~space_marks(text + block);
            std::uint64_t first = word & ~((word << 1) | word_before);
            word_before = word >> 63;
            if (length - block < 64)
                first &= (std::uint64_t{1} << (length - block)) - 1;
            for (const auto base = static_cast<std::uint32_t>(block); first; first &= first - 1)
                starts[count++] = base + static_cast<std::uint32_t>(__builtin_ctzll(first));
        }
        return count;
    }

    // How many of the eight bytes, from the first, are decimal digits. Carries and borrows of the
    // arithmetic run only towards later bytes and start at a byte that is no digit, so the first
    // byte flagged is the first that is no digit.
    static unsigned leading_digits(std::uint64_t bytes)
    {
        const std::uint64_t no_digit =
            ((bytes + 0x4646464646464646u) | (bytes - 0x3030303030303030u)) & 0x8080808080808080u;
        return no_digit ? static_cast<unsigned>(__builtin_ctzll(no_digit)) / 8 : 8;
    }

    // The value of the first `count` bytes (digits) of eight, the first byte the most significant.
    static std::uint64_t digits_value(std::uint64_t bytes, unsigned count)
    {
        // The digits move to the end and zeros come before them; two shifts, as one of 64 is undefined.
        const unsigned shift = 4 * (8 - count);
        std::uint64_t digits = ((bytes - 0x3030303030303030u) << shift) << shift;
        digits = digits * 10 + (digits >> 8);
        return (((digits & 0x000000FF000000FFu) * 0x000F424000000064u) +
                (((digits >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >>
               32;
    }

    // A number at the start of a word: sign, at most seven digits, and a point with at most seven
    // digits after it. Gives 1 when it is the whole word, 0 when the word goes on after it, and -1 for
    // every other form, which the cursor reads.
    static int number(const char* text, double& value)
    {
#if FLT_EVAL_METHOD == 0
        static constexpr std::uint64_t powers_of_ten[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
        const bool negative = *text == '-';
        text += (*text == '-') | (*text == '+');
        const std::uint64_t whole_bytes = load8(text);
        const unsigned whole = leading_digits(whole_bytes);
        const char* end = text + whole;
        std::uint64_t digits = digits_value(whole_bytes, whole);
        unsigned places = 0;
        if (*end == '.') {
            const std::uint64_t fraction_bytes = load8(end + 1);
            places = leading_digits(fraction_bytes);
            digits = digits * powers_of_ten[places & 7] + digits_value(fraction_bytes, places);
            end += 1 + places;
        }
        if (whole + places == 0 || whole == 8 || places == 8 || (*end | 0x20) == 'e')
            return -1;
        const double magnitude = scene_text::short_decimal(digits, places);
        value = negative ? -magnitude : magnitude;
        return SceneCursor::is_space(*end) ? 1 : 0;
#else
        (void)text;
        (void)value;
        return -1;
#endif
    }

    // Out of line: records change their shape rarely.
    [[gnu::noinline]] static bool resolve_shape(const char* text, const std::uint32_t* starts, double (&centre)[3],
                                                unsigned& shape);

    static int colour_type(const char* word)
    {
        unsigned length = 0;
        while (length < 16 && !SceneCursor::is_space(word[length]))
            ++length;
        return RecordScanner::type_of(std::string_view(word, length));
    }

#if defined(__SSE2__)
    // White space: blank, or tab to carriage return (9 to 13), which one unsigned comparison finds.
    static __m128i space_bytes(__m128i bytes)
    {
        const __m128i control = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
        const __m128i is_control = _mm_cmpeq_epi8(_mm_min_epu8(control, _mm_set1_epi8(4)), control);
        return _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), is_control);
    }
#endif
};

#if defined(BEADCAST_WIDE_KERNEL)
// For each byte of start marks: the positions of its set bits, packed one per byte, and how many.
struct ByteStarts {
    std::uint64_t position[256] = {};
    unsigned char count[256] = {};
    constexpr ByteStarts()
    {
        for (unsigned bits = 0; bits < 256; ++bits) {
            unsigned found = 0;
            for (unsigned bit = 0; bit < 8; ++bit)
                if (bits >> bit & 1)
                    position[bits] |= static_cast<std::uint64_t>(bit) << (8 * found++);
            count[bits] = static_cast<unsigned char>(found);
        }
    }
};
constexpr ByteStarts byte_starts{};

// The same reads, 32 bytes at a time. The members are inlined into the two functions compiled for
// these processors, scan_wide and Wide::resolve_shape below.
struct Wide {
    // White space is the byte that a table of its low four bits gives: blank for 0, tab to carriage
    // return for 9 to 13, and 0 elsewhere, which has other low bits; bytes of 128 and up give 0.
    WIDE_TARGET static __m256i space_bytes(__m256i bytes)
    {
        const __m256i table = _mm256_setr_epi8(' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0,
                                               ' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0);
        return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, bytes), bytes);
    }

    WIDE_TARGET static __m128i space_bytes(__m128i bytes)
    {
        const __m128i table = _mm_setr_epi8(' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0);
        return _mm_cmpeq_epi8(_mm_shuffle_epi8(table, bytes), bytes);
    }

    WIDE_TARGET static std::size_t word_starts(const char* text, std::size_t length, std::uint32_t* starts)
    {
        std::uint32_t* out = starts;
        std::uint64_t word_before = 0;
        for (std::size_t block = 0; block < length; block += 64) {
            const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + block));
            const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + block + 32));
            const std::uint64_t space =
                static_cast<std::uint32_t>(_mm256_movemask_epi8(space_bytes(low))) |
                static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(space_bytes(high)))) << 32;
            const std::uint64_t word = ~space;
            std::uint64_t first = word & ~((word << 1) | word_before);
            word_before = word >> 63;
            if (length - block < 64)
                first &= (std::uint64_t{1} << (length - block)) - 1;
            // Eight entries are written for every byte of marks, and the next byte's overwrite those
            // past its count: no branch per start.
            __m256i base = _mm256_set1_epi32(static_cast<int>(block));
            for (int part = 0; part < 8; ++part) {
                const unsigned bits = static_cast<unsigned>(first >> (8 * part)) & 0xFF;
                const __m256i at = _mm256_cvtepu8_epi32(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&byte_starts.position[bits])));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_add_epi32(at, base));
                out += byte_starts.count[bits];
                base = _mm256_add_epi32(base, _mm256_set1_epi32(8));
            }
        }
        return static_cast<std::size_t>(out - starts);
    }

    // A number at the start of a word: sign, then at most 15 digits with or without a point within
    // the first 16 bytes, and no exponent; the rest as Portable::number. Where it ends and what
    // follows it are taken from marks of those 16 bytes rather than from reads of single bytes at
    // places found on the way, which would wait for one another.
    WIDE_TARGET static int number(const char* text, double& value)
    {
#if FLT_EVAL_METHOD == 0
        const char sign = *text;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
        const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
        const auto marks = [](__m128i set) { return static_cast<unsigned>(_mm_movemask_epi8(set)); };
        const unsigned digit = marks(is_digit);
        const unsigned point_at = marks(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')));
        const unsigned exponent_at = marks(_mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('e')));
        const unsigned space_at = marks(space_bytes(bytes));
        const unsigned signed_number = (sign == '-') | (sign == '+');
        const unsigned other = ~digit & ~signed_number; // no digit, and every bit from 16 on
        const auto point = static_cast<unsigned>(__builtin_ctz(other));
        const unsigned has_point = (point_at >> point) & 1;
        const auto end = static_cast<unsigned>(__builtin_ctz(other & ~(has_point << point)));
        const unsigned count = end - has_point - signed_number;
        if (count == 0 || end >= 16 || ((exponent_at >> end) & 1))
            return -1;
        // The digits move to the end of the register, those after the point one byte less far, and
        // zeros come before them: shuffle indices with the top bit set, and the sign, which is cleared
        // with every byte that is no digit.
        const __m128i iota = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        __m128i index = _mm_add_epi8(iota, _mm_set1_epi8(static_cast<char>(count + signed_number - 16)));
        index = _mm_sub_epi8(index, _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(point - 1))));
        const __m128i digits = _mm_shuffle_epi8(_mm_and_si128(values, is_digit), index);
        const __m128i pairs =
            _mm_maddubs_epi16(digits, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
        const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
        const __m128i packed = _mm_packus_epi32(fours, fours);
        const __m128i eights = _mm_madd_epi16(packed, _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
        const auto halves = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
        const std::uint64_t mantissa = (halves & 0xFFFFFFFFu) * 100000000u + (halves >> 32);
        const double magnitude = scene_text::short_decimal(mantissa, end - point - has_point);
        value = sign == '-' ? -magnitude : magnitude;
        return static_cast<int>((space_at >> end) & 1);
#else
        (void)text;
        (void)value;
        return -1;
#endif
    }

    [[gnu::noinline]] WIDE_TARGET static bool resolve_shape(const char* text, const std::uint32_t* starts,
                                                            double (&centre)[3], unsigned& shape);

    WIDE_TARGET static int colour_type(const char* word)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word));
        const auto space = static_cast<unsigned>(_mm_movemask_epi8(space_bytes(bytes)));
        const auto length = static_cast<unsigned>(__builtin_ctz(space | 0x10000u)); // 16: a longer word
        const Colour& colour = colours.slot[colour_slot(word_head(word, length), length)];
        const __m128i expected = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour.text));
        const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, expected)));
        const unsigned wanted = (1u << length) - 1;
        return colour.length == length && (same & wanted) == wanted ? colour.type : 12;
    }
};
#endif

// The shape of a record whose numbers did not end as the shape assumed says: the first number whose
// end differs from it moves the later ones, until all three agree. False when a number position
// holds a number the kernel does not read.
template <class Kernel>
inline bool resolve_shape_with(const char* text, const std::uint32_t* starts, double (&centre)[3], unsigned& shape)
{
    for (unsigned axis = 0; axis < 3;) {
        const unsigned first[3] = {3, shapes[shape].y, shapes[shape].z};
        int whole_word[3];
        for (unsigned k = 0; k < 3; ++k)
            whole_word[k] = Kernel::number(text + starts[first[k]], centre[k]);
        for (; axis < 3; ++axis) {
            if (whole_word[axis] < 0)
                return false;
            const unsigned whole = static_cast<unsigned>(whole_word[axis]) << axis;
            if (whole != (shape & (1u << axis))) {
                shape ^= 1u << axis;
                break;
            }
        }
    }
    return true;
}

// A record the kernel does not read, read word by word from the start of `text`, as long as it ends
// before the end of `text`. Kept out of line: it is the rare case.
[[gnu::noinline]] bool read_unusual(std::string_view text, double (&centre)[3], int& type, std::size_t& length)
{
    SceneCursor cursor(text);
    std::string_view colour;
    if (!RecordScanner::read_record(cursor, centre[0], centre[1], centre[2], colour) || cursor.reached_end())
        return false;
    type = RecordScanner::type_of(colour);
    length = static_cast<std::size_t>(cursor.position() - text.data());
    return true;
}

template <class Kernel>
inline RecordScanner::Result scan_with(const char* text, std::size_t length, RecordScanner::Records& records)
{
    using Stop = RecordScanner::Stop;
    std::uint32_t starts[most_starts];
    std::size_t done = 0;
    unsigned assumed = 0; // the shape of the record before
    for (;;) {
        const std::size_t piece = std::min(chunk, length - done);
        const bool last_piece = piece == length - done;
        const char* at = text + done;
        const std::size_t found = Kernel::word_starts(at, piece, starts);
        RecordScanner::Records::Writer out = records.writer(most_records_per_chunk);
        std::size_t word = 0;
        std::size_t resume = 0; // where the record after those read in this piece starts
        while (word + words_per_record <= found) {
            // Each record is read as if it had the shape of the one before, so that its numbers, and
            // the next record, can be read without waiting for where the numbers before them end;
            // the shape they show must then be the one assumed.
            double centre[3];
            const Shape& guess = shapes[assumed];
            const int x_whole = Kernel::number(at + starts[word + 3], centre[0]);
            const int y_whole = Kernel::number(at + starts[word + guess.y], centre[1]);
            const int z_whole = Kernel::number(at + starts[word + guess.z], centre[2]);
            const bool as_assumed = x_whole >= 0 && y_whole >= 0 && z_whole >= 0 &&
                                    static_cast<unsigned>(x_whole | y_whole << 1 | z_whole << 2) == assumed;
            // Otherwise another shape, or a record that is not for the kernel.
            if (as_assumed || Kernel::resolve_shape(at, starts + word, centre, assumed)) {
                const Shape& shape = shapes[assumed];
                out.append(centre[0], centre[1], centre[2], Kernel::colour_type(at + starts[word + shape.colour]));
                word += shape.next;
                resume = starts[word];
                continue;
            }
            // Any other record is read word by word, as long as it ends inside the piece; reading goes
            // on at the first word after it.
            int type;
            std::size_t taken;
            if (!read_unusual(std::string_view(at + starts[word], piece - starts[word]), centre, type, taken)) {
                records.settle(out);
                return {done + starts[word], Stop::Unusual};
            }
            out.append(centre[0], centre[1], centre[2], type);
            resume = starts[word] + taken;
            while (word < found && starts[word] < resume)
                ++word;
        }
        records.settle(out);
        if (last_piece)
            return {done + resume, Stop::EndOfText};
        if (resume == 0)
            return {done, Stop::Unusual}; // a record of long words: the cursor reads any length
        done += resume;
    }
}

bool Portable::resolve_shape(const char* text, const std::uint32_t* starts, double (&centre)[3], unsigned& shape)
{
    return resolve_shape_with<Portable>(text, starts, centre, shape);
}

#if defined(BEADCAST_WIDE_KERNEL)
WIDE_TARGET __attribute__((flatten)) bool Wide::resolve_shape(const char* text, const std::uint32_t* starts,
                                                              double (&centre)[3], unsigned& shape)
{
    return resolve_shape_with<Wide>(text, starts, centre, shape);
}
#endif

RecordScanner::Result scan_portable(const char* text, std::size_t length, RecordScanner::Records& records)
{
    return scan_with<Portable>(text, length, records);
}

#if defined(BEADCAST_WIDE_KERNEL)
WIDE_TARGET __attribute__((flatten)) RecordScanner::Result scan_wide(const char* text, std::size_t length,
                                                                     RecordScanner::Records& records)
{
    return scan_with<Wide>(text, length, records);
}
#endif

} // namespace

void RecordScanner::Records::make_room(std::size_t more)
{
    if (capacity_ - size_ >= more)
        return;
    const std::size_t grown = std::max({capacity_ * 2, size_ + more, std::size_t{1024}});
    const auto move_to = [this, grown](auto& column) {
        using Element = std::remove_reference_t<decltype(column[0])>;
        std::unique_ptr<Element[]> larger(new Element[grown]);
        if (size_)
            std::memcpy(larger.get(), column.get(), size_ * sizeof(Element));
        column = std::move(larger);
    };
    move_to(x_);
    move_to(y_);
    move_to(z_);
    move_to(type_);
    capacity_ = grown;
}

RecordScanner::Kernel RecordScanner::best_kernel()
{
#if defined(BEADCAST_WIDE_KERNEL)
    static const Kernel best = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                       __builtin_cpu_supports("popcnt")
                                   ? Kernel::Wide
                                   : Kernel::Portable;
    return best;
#else
    return Kernel::Portable;
#endif
}

RecordScanner::Result RecordScanner::scan(const char* text, std::size_t length, Records& records, Kernel kernel)
{
#if defined(BEADCAST_WIDE_KERNEL)
    if (kernel == Kernel::Wide && best_kernel() == Kernel::Wide)
        return scan_wide(text, length, records);
#else
    (void)kernel;
#endif
    return scan_portable(text, length, records);
}

int RecordScanner::type_of(std::string_view word)
{
    // A free slot has length 0; no colour word is empty or as long as 16 bytes.
    if (word.empty() || word.size() >= 16)
        return 12;
    const auto length = static_cast<unsigned>(word.size());
    std::uint64_t head = 0;
    std::memcpy(&head, word.data(), std::min(length, 8u));
    const Colour& colour = colours.slot[colour_slot(head, length)];
    return colour.length == length && std::memcmp(word.data(), colour.text, length) == 0 ? colour.type : 12;
}

int RecordScanner::colour_type(const char* word)
{
    return Portable::colour_type(word);
}

bool RecordScanner::read_record(SceneCursor& cursor, double& x, double& y, double& z, std::string_view& colour)
{
    if (!(cursor.skip_word() && cursor.skip_word() && cursor.skip_word() && cursor.next_number(x) &&
          cursor.skip_word() && cursor.next_number(y) && cursor.skip_word() && cursor.next_number(z)))
        return false;
    for (int position = 9; position <= 14; ++position)
        if (!cursor.skip_word())
            return false;
    return cursor.next_word(colour) && cursor.skip_word() && cursor.skip_word();
}
