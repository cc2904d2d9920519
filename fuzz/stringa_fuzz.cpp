// SPDX-License-Identifier: MIT
// Differential fuzzer for Stringa. Each input is a short program of
// operations on four values; after each one, every value is checked against a
// plain model that holds the first 29 characters of its text. Any difference
// aborts.
//
// An operation is one byte: its low two bits choose the kind, the next two the
// value it acts on, the next two the other value.
//   0 assign: the next byte gives a length of 0 to 120, then that many bytes
//     follow; the text is those bytes up to the first zero byte, passed from a
//     heap block of exactly its size so that any over-read is caught
//   1 copy the other value into this one
//   2 compare this value with the other
//   3 show this value, with standard output captured
#include "Stringa.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr std::size_t capacita = 29;
constexpr std::size_t valori = 4;

void Verifica(bool ok, const char* cosa)
{
    if (!ok) {
        (void)std::fprintf(stderr, "mismatch with the model: %s\n", cosa);
        std::abort();
    }
}

// Whether a value holds the model's text: its bytes must have a terminator
// within their 30 characters, and the text before it must be the model's.
bool Coincide(const Stringa& v, const std::string& m)
{
    char b[sizeof(Stringa)];
    std::memcpy(b, &v, sizeof b);
    const void* fine = std::memchr(b, '\0', sizeof b);
    return fine != nullptr &&
           static_cast<std::size_t>(static_cast<const char*>(fine) - b) == m.size() &&
           std::memcmp(b, m.data(), m.size()) == 0;
}

// Standard output, captured for the whole run.
std::stringbuf& Uscita()
{
    static std::stringbuf uscita;
    return uscita;
}

std::string Mostrato(Stringa& v)
{
    Uscita().str("");
    v.Mostra();
    return Uscita().str();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::cout.rdbuf(&Uscita());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Stringa v[valori];
    std::string modello[valori];
    std::size_t i = 0;
    while (i < size) {
        const unsigned op = data[i++];
        Stringa& a = v[(op >> 2) & 3];
        Stringa& b = v[(op >> 4) & 3];
        std::string& ma = modello[(op >> 2) & 3];
        const std::string& mb = modello[(op >> 4) & 3];
        switch (op & 3) {
        case 0: {
            const std::size_t chiesti = i < size ? data[i++] % 121U : 0;
            const std::size_t presi = chiesti < size - i ? chiesti : size - i;
            const char* testo = reinterpret_cast<const char*>(data + i);
            const void* zero = std::memchr(testo, '\0', presi);
            const std::size_t n =
                zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - testo)
                                : presi;
            i += presi;
            std::unique_ptr<char[]> sorgente(new char[n + 1]);
            std::memcpy(sorgente.get(), testo, n);
            sorgente[n] = '\0';
            Stringa copia = (a = sorgente.get());
            ma.assign(testo, n < capacita ? n : capacita);
            Verifica(Coincide(copia, ma), "the copy assignment returns");
            break;
        }
        case 1:
            a = b;
            ma = mb;
            break;
        case 2:
            Verifica((a == b) == (ma == mb), "equality");
            Verifica((b == a) == (ma == mb), "equality, operands swapped");
            break;
        default:
            Verifica(Mostrato(a) == ma + '\n', "display");
            break;
        }
        for (std::size_t k = 0; k < valori; ++k)
            Verifica(Coincide(v[k], modello[k]), "text after an operation");
    }
    return 0;
}
