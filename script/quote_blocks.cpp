#include "script/quote_blocks.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#define TALMERIN_X86_BLOCKS 1
#endif

namespace modTalmerin {

namespace {

constexpr std::size_t kBlock = 64;
constexpr std::size_t kFetchAhead = 1024;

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

// Where a quote would open a field, bit k for byte k. Fields begin after
// each delimiter, and adding the blanks that follow one carries its bit
// through them to the byte after the last; what came before only tells
// whether the blanks opening the block follow a delimiter.
std::uint64_t OpensAt(std::uint64_t delimiters, std::uint64_t blanks, bool opensAtFirst) {
    const std::uint64_t starts = delimiters << 1;
    const std::uint64_t carried = (starts & blanks) + blanks;
    const std::uint64_t leadingBlanksAndNext = (blanks + 1) ^ blanks;
    return starts | (carried ^ blanks) | (leadingBlanksAndNext & (std::uint64_t{0} - std::uint64_t{opensAtFirst}));
}

bool OpensAfter(std::uint64_t delimiters, std::uint64_t blanks, std::uint64_t opensAt, std::size_t count) {
    return ((delimiters | (blanks & opensAt)) >> (count - 1) & 1) != 0;
}

// What following the quoting needs of a block; an "M" or a byte past ASCII
// stops it, so that those are only told apart when there is one.
struct QuoteClasses {
    std::uint64_t quotes;
    std::uint64_t oddQuotes;  // bit k: the quotes at bytes 0 to k are odd in number
    std::uint64_t delimiters;
    std::uint64_t blanks;
    bool msOrHigh;
};

QuoteClasses QuoteClassesOf(const ByteClasses& classes) {
    return QuoteClasses{classes.quotes, OddQuotesUpTo(classes.quotes), classes.delimiters, classes.blanks,
                        (classes.ms | classes.high) != 0};
}

// One block: with every quote in turn opening and closing a field, as in
// most outputs, the quoting after it follows from the count of quotes alone.
// It does hold when each quote taken for an opening one stands where a
// field begins; a closing quote needs nothing. False, with `quoting` as it
// was, when the block needs a look at its bytes.
__attribute__((always_inline)) inline bool FollowBlock(const char* data, std::size_t from, std::size_t end,
                                                       std::size_t checked, const QuoteClasses& classes,
                                                       Quoting& quoting) {
    // The bytes are read once. Fetched ahead as data not to keep, they soon
    // leave this core's caches, and the next read into their room, made on
    // another core, need not take the lines back from here first.
    if (end - from > kFetchAhead) __builtin_prefetch(data + from + kFetchAhead, 0, 0);
    if (classes.msOrHigh) {
        const ByteClasses exact = Classify(data + from, kBlock);
        if (exact.ms != 0 || (exact.high != 0 && from + kBlock > checked)) return false;
    }
    const std::uint64_t opensAt = OpensAt(classes.delimiters, classes.blanks, quoting.opens);
    // Bit k: inside a quoted field after byte k.
    const std::uint64_t inside = classes.oddQuotes ^ (std::uint64_t{0} - std::uint64_t{quoting.quoted});
    const std::uint64_t opening = classes.quotes & inside;
    const std::uint64_t closing = classes.quotes & ~inside;
    if ((opening & ~opensAt) != 0) return false;
    if ((closing & 3) != 0 && MsJustBefore(data, from)) return false;
    quoting.quoted = (inside >> (kBlock - 1)) != 0;
    quoting.opens = OpensAfter(classes.delimiters, classes.blanks, opensAt, kBlock);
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

// Each set of instructions has a loop of its own, so that the compares are
// made in it and the bits never go through memory; the quoting is copied in,
// as the bytes read could be those of `quoting` for all the compiler knows.
std::size_t FollowSse2(const char* data, std::size_t from, std::size_t end, std::size_t checked, Quoting& quoting) {
    Quoting now = quoting;
    while (end - from >= kBlock &&
           FollowBlock(data, from, end, checked, QuoteClassesOf(ClassifySse2(data + from)), now))
        from += kBlock;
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

// The count of quotes up to each byte is a carry-less product with all ones.
__attribute__((target("avx2,pclmul"), always_inline)) inline std::uint64_t OddQuotesUpToClmul(std::uint64_t quotes) {
    const __m128i product =
        _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(quotes)), _mm_set1_epi8(-1), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}

__attribute__((target("avx2,pclmul"), always_inline)) inline QuoteClasses QuoteClassesAvx2(const char* bytes) {
    __m256i low;
    __m256i high;
    std::memcpy(&low, bytes, sizeof low);
    std::memcpy(&high, bytes + 32, sizeof high);
    const __m256i msOrHigh =
        _mm256_or_si256(_mm256_or_si256(Avx2Is(low, 'M'), Avx2Is(high, 'M')), _mm256_or_si256(low, high));
    const std::uint64_t quotes = Avx2Bits(Avx2Is(low, '"'), Avx2Is(high, '"'));
    return QuoteClasses{quotes, OddQuotesUpToClmul(quotes), Avx2Bits(Avx2Delimiters(low), Avx2Delimiters(high)),
                        Avx2Bits(Avx2Is(low, ' '), Avx2Is(high, ' ')), _mm256_movemask_epi8(msOrHigh) != 0};
}

__attribute__((target("avx2,pclmul"))) std::size_t FollowAvx2(const char* data, std::size_t from, std::size_t end,
                                                              std::size_t checked, Quoting& quoting) {
    Quoting now = quoting;
    while (end - from >= kBlock && FollowBlock(data, from, end, checked, QuoteClassesAvx2(data + from), now))
        from += kBlock;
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
    return OpensAt(classes.delimiters, classes.blanks, opensAtFirst);
}

bool QuoteOpensAfter(const ByteClasses& classes, std::uint64_t opensAt, std::size_t count) {
    return OpensAfter(classes.delimiters, classes.blanks, opensAt, count);
}

bool CanRun(BlockInstructions instructions) {
#if defined(TALMERIN_X86_BLOCKS)
    if (instructions == BlockInstructions::Avx2) {
        static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul");
        return avx2;
    }
    return true;
#else
    return instructions == BlockInstructions::Plain;
#endif
}

std::size_t FollowQuotingWith(BlockInstructions instructions, const char* data, std::size_t from, std::size_t end,
                              std::size_t checked, Quoting& quoting) {
#if defined(TALMERIN_X86_BLOCKS)
    if (instructions == BlockInstructions::Avx2) return FollowAvx2(data, from, end, checked, quoting);
    if (instructions == BlockInstructions::Sse2) return FollowSse2(data, from, end, checked, quoting);
#endif
    Quoting now = quoting;
    while (end - from >= kBlock &&
           FollowBlock(data, from, end, checked, QuoteClassesOf(ClassifyEach(data + from, kBlock)), now)) {
        from += kBlock;
    }
    quoting = now;
    return from;
}

std::size_t FollowQuoting(const char* data, std::size_t from, std::size_t end, std::size_t checked, Quoting& quoting) {
    static const BlockInstructions fastest = CanRun(BlockInstructions::Avx2)   ? BlockInstructions::Avx2
                                             : CanRun(BlockInstructions::Sse2) ? BlockInstructions::Sse2
                                                                               : BlockInstructions::Plain;
    return FollowQuotingWith(fastest, data, from, end, checked, quoting);
}

}  // namespace modTalmerin
