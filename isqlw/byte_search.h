#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace isqlw {

// Looking for the first of a few bytes, the marks that may change where a
// script's text stands, in [p, stop); `stop` when there is none.

// A byte at a time.
template <char... Bytes>
const char* FindEachOf(const char* p, const char* stop) {
    while (p < stop && !((*p == Bytes) || ...)) ++p;
    return p;
}

// The first byte that is none of the bytes (past blanks), a byte at a time.
template <char... Bytes>
const char* SkipEachOf(const char* p, const char* stop) {
    while (p < stop && ((*p == Bytes) || ...)) ++p;
    return p;
}

#if defined(__SSE2__)

// Bit k: whether byte k of the 16 at `p` is one of the bytes.
template <char... Bytes>
int MarksOf(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i found = _mm_setzero_si128();
    ((found = _mm_or_si128(found, _mm_cmpeq_epi8(v, _mm_set1_epi8(Bytes)))), ...);
    return _mm_movemask_epi8(found);
}

// 16 bytes at a time, as every x86-64 can (SSE2); a stretch shorter than 16
// a byte at a time.
template <char... Bytes>
const char* FindOf(const char* p, const char* stop) {
    if (stop - p < 16) return FindEachOf<Bytes...>(p, stop);
    for (; stop - p >= 16; p += 16) {
        if (const int marks = MarksOf<Bytes...>(p)) return p + __builtin_ctz(static_cast<unsigned>(marks));
    }
    if (p == stop) return stop;
    // The last 16 bytes: those before `p` among them hold none.
    const int marks = MarksOf<Bytes...>(stop - 16);
    return marks == 0 ? stop : stop - 16 + __builtin_ctz(static_cast<unsigned>(marks));
}

// The same for the first byte that is none of them.
template <char... Bytes>
const char* SkipOf(const char* p, const char* stop) {
    if (stop - p < 16) return SkipEachOf<Bytes...>(p, stop);
    for (; stop - p >= 16; p += 16) {
        if (const int others = ~MarksOf<Bytes...>(p) & 0xFFFF) return p + __builtin_ctz(static_cast<unsigned>(others));
    }
    if (p == stop) return stop;
    const int others = ~MarksOf<Bytes...>(stop - 16) & 0xFFFF;
    return others == 0 ? stop : stop - 16 + __builtin_ctz(static_cast<unsigned>(others));
}

#else

template <char... Bytes>
const char* FindOf(const char* p, const char* stop) {
    return FindEachOf<Bytes...>(p, stop);
}

template <char... Bytes>
const char* SkipOf(const char* p, const char* stop) {
    return SkipEachOf<Bytes...>(p, stop);
}

#endif

}  // namespace isqlw
