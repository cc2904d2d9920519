// SPDX-License-Identifier: MIT
// Stringa: a short text value that keeps its characters wholly inside itself,
// in a fixed array of 30 characters: at most 29 characters of text and the
// zero terminator. It uses no dynamic memory; copying a value copies the array.
#ifndef STRINGA_H
#define STRINGA_H

#include <cstddef>
#include <cstring>
#include <iostream>
// Equality reads both arrays with SSE2 where the target has it; defining
// STRINGA_PORTABLE_EQUALITY asks for the portable comparison everywhere, as
// the tests do to run it on such a target too.
#if defined(__SSE2__) && !defined(STRINGA_PORTABLE_EQUALITY)
#include <emmintrin.h>
#endif

// The type is a fixed array read by index and by pointer, which clang's
// -Wunsafe-buffer-usage (in -Weverything, from clang 16) reports at every
// use; users who build with it would be warned about our header, where it
// is the design. The one warning is silenced for this header alone (an
// older clang, which lacks it, is told not to mind the name).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#pragma clang diagnostic ignored "-Wunsafe-buffer-usage"
#endif

class Stringa
{
    // The text, ended by its first zero character. A new value is empty.
    char s[30] = {};

public:
    // Gives the value the text sorgente and returns a copy of the value.
    // At most the first 29 characters are kept, so the terminator always fits
    // and no more of sorgente is read than that needs. Positions after the
    // new terminator keep what they held.
    //
    // The copy, not a reference, is this type's interface; users who build
    // with -Weffc++ (or clang-tidy's misc-unconventional-assign-operator)
    // would otherwise be warned about it in our header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Weffc++"
#endif
    Stringa operator=(const char* sorgente) // NOLINT(misc-unconventional-assign-operator)
    {
        using std::memchr;
        using std::memcpy;
        using std::size_t;
        const size_t capacita = sizeof s - 1;
        const void* fine = memchr(sorgente, '\0', capacita);
        const size_t n = fine != nullptr
                             ? static_cast<size_t>(static_cast<const char*>(fine) - sorgente)
                             : capacita;
        memcpy(s, sorgente, n);
        s[n] = '\0';
        return *this;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    // A null literal (nullptr, 0, NULL) is no text: refused when compiled,
    // rather than read when run.
    Stringa operator=(decltype(nullptr)) = delete;

    // Writes the text and an end of line (which flushes) to standard output.
    void Mostra()
    {
        using std::cout;
        using std::endl;
        cout << s << endl;
    }

    friend bool operator==(Stringa& a, Stringa& b);
};

// True when the two texts have the same length and the same bytes: the
// comparison is exact, and what follows either terminator does not count.
inline bool operator==(Stringa& a, Stringa& b)
{
#if defined(__SSE2__) && !defined(STRINGA_PORTABLE_EQUALITY)
    // Every byte of a value is initialised (a new value is zero-filled), so
    // both whole arrays can be read at once, without a call: two overlapping
    // 16-byte blocks, at 0 and 14, give each of the 30 positions one bit of a
    // mask. The texts are equal when, at the first position where they differ
    // or a's text ends, they do not differ.
    using std::memcpy;
    static_assert(sizeof a.s == 30, "the two blocks cover exactly the array");
    __m128i a0;
    __m128i a1;
    __m128i b0;
    __m128i b1;
    memcpy(&a0, a.s, 16);
    memcpy(&a1, a.s + 14, 16);
    memcpy(&b0, b.s, 16);
    memcpy(&b1, b.s + 14, 16);
    const auto bit = [](__m128i basso, __m128i alto) {
        return static_cast<unsigned>(_mm_movemask_epi8(basso)) |
               static_cast<unsigned>(_mm_movemask_epi8(alto)) << 14;
    };
    const unsigned posizioni = (1U << 30) - 1;
    const __m128i zero = _mm_setzero_si128();
    const unsigned diverse = ~bit(_mm_cmpeq_epi8(a0, b0), _mm_cmpeq_epi8(a1, b1)) & posizioni;
    const unsigned fine = bit(_mm_cmpeq_epi8(a0, zero), _mm_cmpeq_epi8(a1, zero));
    // Never zero: a's text ends within the array. Its lowest bit is the first
    // position that decides.
    const unsigned decide = diverse | fine;
    return (diverse & decide & (0U - decide)) == 0;
#else
    using std::strcmp;
    return strcmp(a.s, b.s) == 0;
#endif
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#endif
