// SPDX-License-Identifier: MIT
#include "Stringa.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iostream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

static_assert(sizeof(Stringa) == 30, "a value is its 30 characters and nothing else");
static_assert(std::is_trivially_copyable<Stringa>::value, "copying a value copies its array");
static_assert(std::is_same<decltype(std::declval<Stringa&>() = ""), Stringa>::value,
              "assignment returns a copy of the value, not a reference to it");

// A null literal is refused when compiled; a pointer in a variable is the
// caller's to keep valid, as for the standard string functions.
template <typename V, typename = void> struct DaNullptr : std::false_type
{};
template <typename V>
struct DaNullptr<V, decltype(void(std::declval<V&>() = nullptr))> : std::true_type
{};
template <typename V, typename = void> struct DaZero : std::false_type
{};
template <typename V> struct DaZero<V, decltype(void(std::declval<V&>() = 0))> : std::true_type
{};
template <typename V, typename = void> struct DaNULL : std::false_type
{};
template <typename V> struct DaNULL<V, decltype(void(std::declval<V&>() = NULL))> : std::true_type
{};
static_assert(!DaNullptr<Stringa>::value, "a = nullptr; does not compile");
static_assert(!DaZero<Stringa>::value, "a = 0; does not compile");
static_assert(!DaNULL<Stringa>::value, "a = NULL; does not compile");
static_assert(std::is_assignable<Stringa&, const char*>::value &&
                  std::is_assignable<Stringa&, char*>::value &&
                  std::is_assignable<Stringa&, const char (&)[7]>::value,
              "a text, in an array or through a pointer, is still assigned");

namespace {

// 29 characters: the longest text that fits.
const char ventinove[] = "abcdefghijklmnopqrstuvwxyz012";
static_assert(sizeof ventinove == 30, "29 characters and the terminator");

// The 30 bytes of a value, terminator and whatever follows it included.
std::string Bytes(const Stringa& v)
{
    std::string b(sizeof v, '\0');
    std::memcpy(&b[0], &v, sizeof v);
    return b;
}

struct Caso
{
    const char* a;
    const char* b;
    bool uguali;
};

void PrintTo(const Caso& c, std::ostream* os)
{
    *os << testing::PrintToString(std::string(c.a)) << " vs "
        << testing::PrintToString(std::string(c.b));
}

class EqualityTable : public testing::TestWithParam<Caso>
{};

TEST_P(EqualityTable, ComparesTextsExactlyBothWays)
{
    const Caso& c = GetParam();
    Stringa a;
    Stringa b;
    a = c.a;
    b = c.b;
    EXPECT_EQ(a == b, c.uguali);
    EXPECT_EQ(b == a, c.uguali);
    EXPECT_TRUE(a == a);
}

const Caso casi[] = {
    {"Milano", "Parigi", false},
    {"Milano", "Milano", true},
    {"Milano", "milano", false},  // case matters
    {"Milano", "Milano ", false}, // so does a trailing blank
    {"Milan", "Milano", false},   // a prefix is not the text
    {"", "", true},
    {"", "Milano", false},
    {ventinove, ventinove, true},
    {ventinove, "abcdefghijklmnopqrstuvwxyz013", false}, // only the last one differs
    {"citt\xe0", "citt\xe0", true},                      // bytes above 127 are bytes
    {"citt\xe0", "citt\xe1", false},
    {"\xff", "\x7f", false},
};

INSTANTIATE_TEST_SUITE_P(Texts, EqualityTable, testing::ValuesIn(casi));

TEST(Equality, OnlyTheTextsCountAtEveryLength)
{
    // For each length, a value that held a longer text before (so bytes
    // follow its terminator) against a new one; then the same text with its
    // last character changed.
    for (std::size_t n = 0; n <= 29; ++n) {
        SCOPED_TRACE(n);
        const std::string testo = std::string(ventinove).substr(0, n);
        Stringa usato;
        usato = "ZYXWVUTSRQPONMLKJIHGFEDCBA987";
        usato = testo.c_str();
        Stringa nuovo;
        nuovo = testo.c_str();
        EXPECT_TRUE(usato == nuovo);
        EXPECT_TRUE(nuovo == usato);

        if (n > 0) {
            std::string altro = testo;
            altro.back() = '#';
            Stringa diverso;
            diverso = altro.c_str();
            EXPECT_FALSE(usato == diverso);
            EXPECT_FALSE(diverso == usato);
        }
    }
}

TEST(Assignment, NewValueIsEmpty)
{
    Stringa nuovo;
    Stringa vuoto;
    vuoto = "";
    EXPECT_TRUE(nuovo == vuoto);
    EXPECT_TRUE(nuovo == nuovo);
    EXPECT_EQ(Bytes(nuovo), std::string(30, '\0'));
}

TEST(Assignment, ShorterTextAfterLongerOneCountsAlone)
{
    Stringa v;
    v = "Parigi-Milano";
    v = "Roma";
    Stringa r;
    r = "Roma";
    EXPECT_TRUE(v == r);
    EXPECT_TRUE(r == v);

    // What followed the old text is left in place, and copies carry it.
    const std::string atteso = std::string("Roma\0i-Milano", 13) + std::string(17, '\0');
    EXPECT_EQ(Bytes(v), atteso);
    Stringa copia = v;
    EXPECT_EQ(Bytes(copia), atteso);
}

TEST(Assignment, ReturnsAnIndependentCopyOfTheNewValue)
{
    Stringa v;
    v = "Parigi";
    Stringa copia = (v = "Milano");
    EXPECT_TRUE(copia == v);
    EXPECT_EQ(Bytes(copia), Bytes(v));

    v = "Torino";
    Stringa milano;
    milano = "Milano";
    EXPECT_TRUE(copia == milano);
}

// A value with guard bytes right after it: an assignment that writes past the
// value's 30 characters shows up as a changed guard.
struct Sorvegliata
{
    Stringa v;
    unsigned char guardia[16];
};
static_assert(offsetof(Sorvegliata, guardia) == sizeof(Stringa), "the guard follows the value");

TEST(Assignment, OverlongTextKeepsFirst29AndWritesNothingPast)
{
    for (std::size_t lunghezza : {30U, 31U, 45U, 200U}) {
        SCOPED_TRACE(lunghezza);
        std::string testo(lunghezza, ' ');
        for (std::size_t i = 0; i < lunghezza; ++i)
            testo[i] = static_cast<char>('A' + i % 26);

        Sorvegliata g;
        std::memset(g.guardia, 0xA5, sizeof g.guardia);
        g.v = testo.c_str();

        for (unsigned char c : g.guardia)
            ASSERT_EQ(c, 0xA5);
        const std::string primi = testo.substr(0, 29);
        Stringa atteso;
        atteso = primi.c_str();
        EXPECT_TRUE(g.v == atteso);
        EXPECT_EQ(Bytes(g.v), primi + '\0');
    }
}

TEST(Assignment, ReadsNoMoreOfTheSourceThanItKeeps)
{
    // 29 characters with no terminator, at the very end of a heap block: an
    // over-read is caught by the address sanitizer.
    std::unique_ptr<char[]> sorgente(new char[29]);
    std::memset(sorgente.get(), 'x', 29);
    Stringa v;
    v = sorgente.get();
    const std::string primi(29, 'x');
    Stringa atteso;
    atteso = primi.c_str();
    EXPECT_TRUE(v == atteso);
}

// Stands in for standard output: keeps what is written, counts the flushes
// and records what had been written at the last one.
class Cattura : public std::stringbuf
{
public:
    int flush = 0;
    std::string al_flush;

protected:
    int sync() override
    {
        ++flush;
        al_flush = str();
        return std::stringbuf::sync();
    }
};

class Display : public testing::Test
{
protected:
    void SetUp() override { vecchio = std::cout.rdbuf(&uscita); }
    void TearDown() override { std::cout.rdbuf(vecchio); }

    Cattura uscita;
    std::streambuf* vecchio = nullptr;
};

TEST_F(Display, WritesTextAndNewlineThenFlushes)
{
    for (const char* testo : {"Milano", "", ventinove, "citt\xe0"}) {
        SCOPED_TRACE(testo);
        uscita.str("");
        uscita.flush = 0;
        Stringa v;
        v = testo;
        v.Mostra();
        const std::string riga = std::string(testo) + '\n';
        EXPECT_EQ(uscita.str(), riga);
        EXPECT_EQ(uscita.flush, 1);
        EXPECT_EQ(uscita.al_flush, riga);
    }
}

TEST_F(Display, ShowsOnlyTheTextBeforeTheTerminator)
{
    Stringa v;
    v = "Parigi-Milano";
    v = "Roma";
    v.Mostra();
    Stringa nuovo;
    nuovo.Mostra();
    EXPECT_EQ(uscita.str(), "Roma\n\n");
}

} // namespace
