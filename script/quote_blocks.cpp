#include "script/quote_blocks.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#define TALMERIN_X86_BLOCKS 1
#endif

namespace modTalmerin {

namespace {

constexpr std::size_t kBlock = 64;

ByteClasses ClassifyEach(const char* bytes, std::size_t count) {
    ByteClasses classes;
    for (std::size_t k = 0; k < count; ++k) {
        const auto byte = static_cast<unsigned char>(bytes[k]);
        const std::uint64_t bit = std::uint64_t{1} << k;
        if (byte == '"') classes.quotes |= bit;
        if (byte == 'M') classes.ms |= bit;
        if (byte == ',' || byte == '\r' || byte == '\n') classes.delimiters |= bit;
        if (byte == ' ') classes.blanks |= bit;
        if (byte >= 0x80) classes.high |= bit;
    }
    return classes;
}

// Bit k: whether the quotes at bytes 0 to k are odd in number.
std::uint64_t OddQuotesUpTo(std::uint64_t quotes) {
    std::uint64_t odd = quotes;
    odd ^= odd << 1;
    odd ^= odd << 2;
    odd ^= odd << 4;
    odd ^= odd << 8;
    odd ^= odd << 16;
    odd ^= odd << 32;
    return odd;
}

// Whether a closing quote at byte 0 or 1 of the block at data[from] could
// join an "M" before the block to letters after the quote.
bool MsJustBefore(const char* data, std::size_t from) {
    return (from >= 1 && data[from - 1] == 'M') || (from >= 2 && data[from - 2] == 'M');
}

// Where a quote would open a field by the delimiters of the block alone:
// fields begin after each, and adding the blanks that follow one carries
// its bit through them to the byte after the last.
std::uint64_t OpensAfterDelimiters(std::uint64_t delimiters, std::uint64_t blanks) {
    const std::uint64_t starts = delimiters << 1;
    const std::uint64_t carried = (starts & blanks) + blanks;
    return starts | (carried ^ blanks);
}

// The blanks that open the block, and the byte after them.
std::uint64_t LeadingBlanksAndNext(std::uint64_t blanks) { return (blanks + 1) ^ blanks; }

// What following the quoting needs of a block; an "M" or a byte past ASCII
// stops it, so that those are only told apart when there is one.
struct QuoteClasses {
    std::uint64_t quotes;
    std::uint64_t delimiters;
    std::uint64_t blanks;
    bool msOrHigh;
};

// One block: with every quote in turn opening and closing a field, as in
// most outputs, the quoting after it follows from the count of quotes alone.
// It does hold when each quote taken for an opening one stands where a
// field begins; a closing quote needs nothing. False, with `quoting` as it
// was, when the block needs a look at its bytes.
__attribute__((always_inline)) inline bool FollowBlock(const char* data, std::size_t from, std::size_t checked,
                                                       const QuoteClasses& classes, Quoting& quoting) {
    if (classes.msOrHigh) {
        const ByteClasses exact = Classify(data + from, kBlock);
        if (exact.ms != 0 || (exact.high != 0 && from + kBlock > checked)) return false;
    }
    // What came before only tells whether the blanks opening the block
    // follow a delimiter; the rest is the block's own.
    const std::uint64_t opensAt =
        OpensAfterDelimiters(classes.delimiters, classes.blanks) |
        (LeadingBlanksAndNext(classes.blanks) & (std::uint64_t{0} - std::uint64_t{quoting.opens}));
    const std::uint64_t odd = OddQuotesUpTo(classes.quotes);
    // Bit k: inside a quoted field after byte k.
    const std::uint64_t inside = odd ^ (std::uint64_t{0} - std::uint64_t{quoting.quoted});
    const std::uint64_t opening = classes.quotes & inside;
    const std::uint64_t closing = classes.quotes & ~inside;
    if ((opening & ~opensAt) != 0) return false;
    if ((closing & 3) != 0 && MsJustBefore(data, from)) return false;
    quoting.quoted = (inside >> (kBlock - 1)) != 0;
    quoting.opens = ((classes.delimiters | (classes.blanks & opensAt)) >> (kBlock - 1)) != 0;
    return true;
}

#if defined(TALMERIN_X86_BLOCKS)

// Sixteen bytes a compare; the bits of a compare come out in one instruction.
inline ByteClasses ClassifySse2(const char* bytes) {
    ByteClasses classes;
    for (std::size_t k = 0; k < kBlock / 16; ++k) {
        __m128i v;
        std::memcpy(&v, bytes + 16 * k, sizeof v);
        const auto is = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        const auto bits = [k](__m128i mask) {
            return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(mask))} << (16 * k);
        };
        classes.quotes |= bits(is('"'));
        classes.ms |= bits(is('M'));
        classes.delimiters |= bits(_mm_or_si128(_mm_or_si128(is(','), is('\r')), is('\n')));
        classes.blanks |= bits(is(' '));
        classes.high |= bits(v);
    }
    return classes;
}

inline QuoteClasses QuoteClassesSse2(const char* bytes) {
    const ByteClasses classes = ClassifySse2(bytes);
    return QuoteClasses{classes.quotes, classes.delimiters, classes.blanks, (classes.ms | classes.high) != 0};
}

// Each set of instructions has a loop of its own, so that the compares are
// made in it and the bits never go through memory; the quoting is copied in,
// as the bytes read could be those of `quoting` for all the compiler knows.
std::size_t FollowSse2(const char* data, std::size_t from, std::size_t end, std::size_t checked, Quoting& quoting) {
    Quoting now = quoting;
    while (end - from >= kBlock && FollowBlock(data, from, checked, QuoteClassesSse2(data + from), now)) from += kBlock;
    quoting = now;
    return from;
}

// Thirty-two bytes a compare, on machines that have AVX2.
__attribute__((target("avx2"), always_inline)) inline __m256i Avx2Is(__m256i v, char c) {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

__attribute__((target("avx2"), always_inline)) inline std::uint64_t Avx2Bits(__m256i low, __m256i high) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

__attribute__((target("avx2"), always_inline)) inline __m256i Avx2Delimiters(__m256i v) {
    return _mm256_or_si256(_mm256_or_si256(Avx2Is(v, ','), Avx2Is(v, '\r')), Avx2Is(v, '\n'));
}

__attribute__((target("avx2"), always_inline)) inline QuoteClasses QuoteClassesAvx2(const char* bytes) {
    __m256i low;
    __m256i high;
    std::memcpy(&low, bytes, sizeof low);
    std::memcpy(&high, bytes + 32, sizeof high);
    const __m256i msOrHigh =
        _mm256_or_si256(_mm256_or_si256(Avx2Is(low, 'M'), Avx2Is(high, 'M')), _mm256_or_si256(low, high));
    return QuoteClasses{Avx2Bits(Avx2Is(low, '"'), Avx2Is(high, '"')),
                        Avx2Bits(Avx2Delimiters(low), Avx2Delimiters(high)),
                        Avx2Bits(Avx2Is(low, ' '), Avx2Is(high, ' ')), _mm256_movemask_epi8(msOrHigh) != 0};
}

__attribute__((target("avx2"))) std::size_t FollowAvx2(const char* data, std::size_t from, std::size_t end,
                                                       std::size_t checked, Quoting& quoting) {
    Quoting now = quoting;
    while (end - from >= kBlock && FollowBlock(data, from, checked, QuoteClassesAvx2(data + from), now)) from += kBlock;
    quoting = now;
    return from;
}

#endif

}  // namespace

ByteClasses Classify(const char* bytes, std::size_t count) {
#if defined(TALMERIN_X86_BLOCKS)
    if (count == kBlock) return ClassifySse2(bytes);
#endif
    return ClassifyEach(bytes, count);
}

std::uint64_t QuoteOpensAt(const ByteClasses& classes, bool opensAtFirst) {
    const std::uint64_t opensAt = OpensAfterDelimiters(classes.delimiters, classes.blanks);
    return opensAtFirst ? opensAt | LeadingBlanksAndNext(classes.blanks) : opensAt;
}

bool QuoteOpensAfter(const ByteClasses& classes, std::uint64_t opensAt, std::size_t count) {
    const std::size_t last = count - 1;
    return ((classes.delimiters | (classes.blanks & opensAt)) >> last & 1) != 0;
}

std::size_t FollowQuoting(const char* data, std::size_t from, std::size_t end, std::size_t checked, Quoting& quoting) {
#if defined(TALMERIN_X86_BLOCKS)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return FollowAvx2(data, from, end, checked, quoting);
    return FollowSse2(data, from, end, checked, quoting);
#else
    Quoting now = quoting;
    while (end - from >= kBlock) {
        const ByteClasses classes = ClassifyEach(data + from, kBlock);
        const QuoteClasses quoteClasses{classes.quotes, classes.delimiters, classes.blanks,
                                        (classes.ms | classes.high) != 0};
        if (!FollowBlock(data, from, checked, quoteClasses, now)) break;
        from += kBlock;
    }
    quoting = now;
    return from;
#endif
}

}  // namespace modTalmerin
