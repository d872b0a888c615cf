#pragma once

#include <cstddef>
#include <cstdint>

namespace modTalmerin {

// The tool's output sorted 64 bytes at a time into bit masks, bit k for
// byte k, and the quoting of its comma-separated fields followed through
// them without a look at each quote.

struct ByteClasses {
    std::uint64_t quotes = 0;      // '"'
    std::uint64_t ms = 0;          // 'M'
    std::uint64_t delimiters = 0;  // ',', CR, LF
    std::uint64_t blanks = 0;      // ' '
    std::uint64_t high = 0;        // past ASCII
};

// The classes of `count` bytes, at most 64; the bits past them are clear.
ByteClasses Classify(const char* bytes, std::size_t count);

// Where a quote would open a field: after a delimiter and blanks only. Bit
// k for byte k of the classified bytes; `opensAtFirst` tells it for byte 0
// from what came before.
std::uint64_t QuoteOpensAt(const ByteClasses& classes, bool opensAtFirst);
// The same for the byte after the last of `count` classified bytes.
bool QuoteOpensAfter(const ByteClasses& classes, std::uint64_t opensAt, std::size_t count);

// Where the quoting stands before a byte.
struct Quoting {
    bool quoted = false;  // inside a quoted field
    bool opens = true;    // a quote there would open a field
};

// Follows the quoting through whole blocks of 64 of data[from, end) and
// returns where it stopped: at `end` or less than 64 before it, or at the
// first block that needs a look at its bytes. That is a block holding an
// "M", a byte past ASCII from data[checked] on, a quote that neither opens
// nor closes a field, or a closing quote in its first two bytes right after
// an "M". Bytes before `from` are read back to data[0].
std::size_t FollowQuoting(const char* data, std::size_t from, std::size_t end, std::size_t checked, Quoting& quoting);

// The instructions a block can be sorted with; FollowQuoting takes the
// fastest this machine runs, and the others stay for machines without it.
enum class BlockInstructions { Plain, Sse2, Avx2 };
bool CanRun(BlockInstructions instructions);
// FollowQuoting with those instructions, which this machine must run.
std::size_t FollowQuotingWith(BlockInstructions instructions, const char* data, std::size_t from, std::size_t end,
                              std::size_t checked, Quoting& quoting);

}  // namespace modTalmerin
