// Stringa: a short text value that keeps its characters wholly inside itself,
// in a fixed array of 30 characters: at most 29 characters of text and the
// zero terminator. It uses no dynamic memory; copying a value copies the array.
#ifndef STRINGA_H
#define STRINGA_H

#include <cstddef>
#include <cstring>
#include <iostream>

class Stringa
{
    // The text, ended by its first zero character. A new value is empty.
    char s[30] = {};

public:
    // Gives the value the text sorgente and returns a copy of the value.
    // At most the first 29 characters are kept, so the terminator always fits
    // and no more of sorgente is read than that needs. Positions after the
    // new terminator keep what they held.
    Stringa operator=(const char* sorgente)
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
// comparison is exact, and nothing after either terminator is looked at.
inline bool operator==(Stringa& a, Stringa& b)
{
    using std::strcmp;
    return strcmp(a.s, b.s) == 0;
}

#endif
