// The record scanner's algorithm, written once for every kernel.
//
// Each kernel's file includes this file once, inside the kernel's own namespace and after every
// header it needs (so it includes none itself), and instantiates it with its kernel class. All the
// code this makes is then the kernel's own, by name: the wide kernel's file is compiled for other
// processors, and code of it that the linker could merge with another file's would run there too.
//
// A kernel is a class with these static members:
//   std::size_t word_starts(const char* text, std::size_t length, WordStart* starts);
//       The offsets of the bytes of text[0, length) that start a word: not white space, and first
//       or after white space. Returns how many; may write up to 32 entries past them.
//   unsigned numbers(const char* x, const char* y, const char* z, Quotients& centre, std::size_t record);
//       The three numbers at the starts of the words at x, y and z, as far as they are of a form the
//       kernel reads: bit 3 + k set when number k is (its value is then the quotient k of `record`
//       in centre), and bit k set when it is also the whole of its word (clear when the word goes
//       on after it).
//   bool numbers_as(const char* x, const char* y, const char* z, unsigned shape, Quotients& centre,
//                   std::size_t record);
//       The same reads; true when numbers() would give as_shaped(shape).
//   Loaded load(const char* x, const char* y, const char* z);
//   bool numbers_as(Loaded numbers, unsigned shape, Quotients& centre, std::size_t record);
//       The same in two steps: what the reads need of the text (its bytes, or where they are), then
//       the reads, so that the text of the records after can be loaded before these are read.
//   bool resolve_shape(const char* text, const WordStart* starts, Quotients& centre, std::size_t record,
//                      unsigned& shape);
//       resolve_shape_with below, for this kernel, kept out of line.
//   int colour_type(const char* word, ColourSlots& colours);
//       The type index of the colour word at `word`, whose 16 bytes are readable, by way of colours
//       (below) as far as the kernel uses them.

// Text is taken this many bytes at a time: their word starts stay in the processor's first cache.
constexpr std::size_t chunk = 8192;
// Where a word starts in its piece: two bytes, which the kernels write many at a time.
using WordStart = std::uint16_t;
static_assert(chunk <= std::size_t{1} << 16, "a piece's offsets fit a word start");
// A record is 17 tokens, at most one word each, and the word after them tells where the last ends.
constexpr std::size_t words_per_record = 18;
constexpr std::size_t most_records_per_chunk = chunk / shortest_record + 1;
// A start marks every other byte at most, and the kernels write up to 32 entries past the count.
constexpr std::size_t most_starts = chunk / 2 + 1 + 32;
// Records of the assumed shape read together (more than two gain nothing measurable).
constexpr std::size_t together = 2;
// Lines of the next piece's text asked for as each stretch of them is read: a stretch reads about
// 170 bytes, so the next piece is in the cache before this one is read (a few more or fewer lines
// make no difference).
constexpr std::size_t lines_ahead = 3;

// The centres of a piece's records, each coordinate as the quotient of two exact doubles (the
// number's digits and its signed power of ten, see short_decimal), divided once the piece is read:
// many divisions at a time, and none of them in the way of the reads. A division gives the same
// correctly rounded double whether it is done alone or in a vector.
struct Quotients {
    double digits[3][most_records_per_chunk];
    double divisor[3][most_records_per_chunk];

    void set(std::size_t record, const double (&centre)[3])
    {
        for (unsigned axis = 0; axis < 3; ++axis) {
            digits[axis][record] = centre[axis];
            divisor[axis][record] = 1; // exact: x / 1 is x
        }
    }

    // The first `records` centres, into the writer's columns.
    void divide_into(RecordColumns::Writer& out, std::size_t records) const
    {
        double* const columns[3] = {out.x, out.y, out.z};
        for (unsigned axis = 0; axis < 3; ++axis) {
            double* __restrict const column = columns[axis];
            const double* __restrict const top = digits[axis];
            const double* __restrict const bottom = divisor[axis];
            for (std::size_t record = 0; record < records; ++record)
                column[record] = top[record] / bottom[record];
        }
    }
};

inline std::uint64_t load8(const char* text)
{
    std::uint64_t bytes;
    std::memcpy(&bytes, text, sizeof bytes);
    return bytes;
}

// The colour words as the wide kernels find them in records of the usual layout: one look-up, by
// the six bytes at the word, and one comparison of the word and the blank after it. A colour word
// shorter than six bytes is looked up with what follows it in such a record (" } }"), which any
// other record may not have; a word that does not match its slot is read the long way, and
// remembered in its slot if that is free, with the type index found, so that another word that
// fills most records (that of the thirteenth type) is one look-up too. The comparison decides
// alone, so that the slot a word falls in changes nothing but how quickly it is found.
struct ColourSlots {
    struct alignas(32) Slot {
        char text[16];    // the word and a blank, zeros after them
        unsigned checked; // how many bytes of text a word must match: free for a slot without a word
        int type;
    };
    static constexpr unsigned count = 16;
    // More bytes than a comparison of 16 bytes can match.
    static constexpr unsigned free = 17;
    // It places the twelve colour words, and White} (the usual word of the thirteenth type), in
    // slots of their own.
    static constexpr std::uint64_t multiplier = 0x0f08b39d94f0bb11u;

    Slot slot[count] = {};
    bool placed = true; // every colour word has a slot of its own

    // The slot of a word whose first eight bytes, the first the lowest, are `bytes`: the first six decide.
    [[gnu::always_inline]] static constexpr unsigned slot_of(std::uint64_t bytes)
    {
        return static_cast<unsigned>(((bytes << 16) * multiplier) >> 60);
    }

    constexpr ColourSlots()
    {
        for (Slot& each : slot) {
            each.checked = free;
            each.type = unknown_type;
        }
        constexpr std::string_view after = " } }";
        for (int type = 0; type < colour_count; ++type) {
            const std::string_view word = bead_types[type].colour_word;
            std::uint64_t head = 0;
            for (std::size_t at = 0; at < 6; ++at) {
                const char byte = at < word.size() ? word[at] : after[std::min(at - word.size(), after.size() - 1)];
                head |= static_cast<std::uint64_t>(static_cast<unsigned char>(byte)) << (8 * at);
            }
            placed = placed && slot[slot_of(head)].checked == free && word.size() < sizeof(Slot::text);
            fill(slot[slot_of(head)], word.data(), word.size(), type);
        }
    }

    static constexpr void fill(Slot& into, const char* word, std::size_t length, int type)
    {
        for (std::size_t at = 0; at < sizeof into.text; ++at)
            into.text[at] = at < length ? word[at] : at == length ? ' ' : '\0';
        into.checked = static_cast<unsigned>(length + 1);
        into.type = type;
    }

    // After a word at `word` that did not match its slot was found to be of `type`: the word, when
    // a blank follows it within 16 bytes, takes its slot if the slot is free.
    void remember(const char* word, int type)
    {
        std::size_t length = 0;
        while (length < sizeof(Slot::text) && !SceneCursor::is_space(word[length]))
            ++length;
        Slot& into = slot[slot_of(load8(word))];
        if (length < sizeof(Slot::text) && word[length] == ' ' && into.checked == free)
            fill(into, word, length, type);
    }
};
constexpr ColourSlots colour_slots{};
static_assert(colour_slots.placed, "two colour words share a slot, or one does not fit it");

// The type of a colour word that did not match its slot, read the long way (the kernel's
// word_type), and the word remembered for the rest of the scan. Out of line: the usual records need
// it once for each word that no slot holds yet.
template <class Kernel>
[[gnu::noinline]] int remembered_type(const char* word, ColourSlots& colours)
{
    const int type = Kernel::word_type(word);
    colours.remember(word, type);
    return type;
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

// The shape of a record whose numbers did not end as the shape assumed says: the first number whose
// end differs from it moves the later ones, until all three agree. False when a number position
// holds a number the kernel does not read.
template <class Kernel>
inline bool resolve_shape_with(const char* text, const WordStart* starts, Quotients& centre, std::size_t record,
                               unsigned& shape)
{
    for (unsigned axis = 0; axis < 3;) {
        const unsigned found = Kernel::numbers(text + starts[3], text + starts[shapes[shape].y],
                                               text + starts[shapes[shape].z], centre, record);
        for (; axis < 3; ++axis) {
            if (!(found >> (3 + axis) & 1))
                return false;
            if ((found ^ shape) & (1u << axis)) {
                shape ^= 1u << axis;
                break;
            }
        }
    }
    return true;
}

// All three numbers read, and each the whole of its word or not as `shape` says.
constexpr unsigned as_shaped(unsigned shape)
{
    return shape | 0x38u;
}

template <class Kernel>
inline RecordScanner::Result scan_with(const char* text, std::size_t length, RecordColumns& records)
{
    using Stop = RecordScanner::Stop;
    WordStart starts[most_starts];
    Quotients centres;
    ColourSlots colours = colour_slots;
    std::size_t done = 0;
    unsigned assumed = 0; // the shape of the record before
    using Loaded = typename Kernel::Loaded;
    for (;;) {
        const std::size_t piece = std::min(chunk, length - done);
        const bool last_piece = piece == length - done;
        const char* at = text + done;
        const std::size_t found = Kernel::word_starts(at, piece, starts);
        RecordColumns::Writer out = records.writer(most_records_per_chunk);
        // The records of the piece get their types as they are read and their centres once it is read.
        std::size_t read = 0;
        const auto settle = [&] {
            centres.divide_into(out, read);
            out.size = read;
            records.settle(out);
        };
        std::size_t word = 0;
        std::size_t resume = 0; // where the record after those read in this piece starts
        // What the reads need of the numbers of the stretch of records at `loaded_word`, as the shape
        // assumed places them, loaded while the stretch before is read: its reads then start without
        // waiting for the loads of their word starts and their text.
        Loaded loaded[together] = {};
        std::size_t loaded_word = ~std::size_t{0};
        // The next piece's text, asked for as this one is read, so that it is in the cache when it is
        // marked: the marking runs through a piece faster than the processor's own prefetching,
        // which only starts with it, brings the text in.
        std::size_t ahead = done + piece; // from the start of the text, as is its end
        const std::size_t ahead_end = std::min(length, done + 2 * chunk);
        while (word + words_per_record <= found) {
            // Each record is read as if it had the shape of the one before, so that its numbers, and
            // the next record, can be read without waiting for where the numbers before them end;
            // the shape they show must then be the one assumed.
            const Shape& guess = shapes[assumed];
            // Several records at a time where all have it, in one stretch of code: the processor works
            // on the later ones while the first's reads wait, further ahead than it would look by itself.
            const std::size_t stretch = together * guess.next;
            if (word + stretch + words_per_record - guess.next <= found) {
                const auto load = [&](std::size_t first, Loaded (&into)[together]) {
#pragma GCC unroll 8
                    for (std::size_t k = 0; k < together; ++k) {
                        const std::size_t w = first + k * guess.next;
                        into[k] = Kernel::load(at + starts[w + 3], at + starts[w + guess.y], at + starts[w + guess.z]);
                    }
                };
                Loaded current[together] = {};
                if (loaded_word == word) {
                    for (std::size_t k = 0; k < together; ++k)
                        current[k] = loaded[k];
                } else {
                    load(word, current);
                }
                loaded_word = ~std::size_t{0};
                if (word + 2 * stretch + words_per_record - guess.next <= found) {
                    load(word + stretch, loaded);
                    loaded_word = word + stretch;
                }
                bool all_as_assumed = true;
#pragma GCC unroll 8
                for (std::size_t k = 0; k < together; ++k)
                    all_as_assumed &= Kernel::numbers_as(current[k], assumed, centres, read + k);
                if (ahead + 64 * lines_ahead <= ahead_end) {
                    for (std::size_t line = 0; line < lines_ahead; ++line)
                        __builtin_prefetch(text + ahead + 64 * line);
                    ahead += 64 * lines_ahead;
                }
                if (all_as_assumed) {
#pragma GCC unroll 8
                    for (std::size_t k = 0; k < together; ++k)
                        out.type[read + k] = static_cast<unsigned char>(
                            Kernel::colour_type(at + starts[word + k * guess.next + guess.colour], colours));
                    read += together;
                    word += stretch;
                    resume = starts[word];
                    continue;
                }
            }
            // What was loaded ahead was placed by a shape that may now change.
            loaded_word = ~std::size_t{0};
            const bool as_assumed = Kernel::numbers_as(at + starts[word + 3], at + starts[word + guess.y],
                                                       at + starts[word + guess.z], assumed, centres, read);
            // Otherwise another shape, or a record that is not for the kernel.
            if (as_assumed || Kernel::resolve_shape(at, starts + word, centres, read, assumed)) {
                const Shape& shape = shapes[assumed];
                out.type[read++] = static_cast<unsigned char>(Kernel::colour_type(at + starts[word + shape.colour], colours));
                word += shape.next;
                resume = starts[word];
                continue;
            }
            // Any other record is read word by word, as long as it ends inside the piece; reading goes
            // on at the first word after it.
            double centre[3];
            int type;
            std::size_t taken;
            if (!read_unusual(at + starts[word], piece - starts[word], centre, type, taken)) {
                settle();
                return {done + starts[word], Stop::Unusual};
            }
            centres.set(read, centre);
            out.type[read++] = static_cast<unsigned char>(type);
            resume = starts[word] + taken;
            while (word < found && starts[word] < resume)
                ++word;
        }
        settle();
        if (last_piece)
            return {done + resume, Stop::EndOfText};
        if (resume == 0)
            return {done, Stop::Unusual}; // a record of long words: the word-by-word reads take any length
        done += resume;
    }
}
