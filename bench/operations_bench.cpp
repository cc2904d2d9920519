// SPDX-License-Identifier: MIT
// The type's assignment and equality beside what a user would pick instead:
// std::string, and hand-written C on a char[30]. Each source text is hidden
// from the optimiser, so every iteration does the whole operation.
#include "Stringa.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string.h> // strnlen
#include <string>

namespace {

const char* const testi[] = {
    "Milano",                                                       // 6 characters
    "abcdefghijklmnopqrstuvwxyz012",                                // 29: the most that fits
    "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWX", // 60: cut to 29
};

const char* Testo(const benchmark::State& state)
{
    return testi[state.range(0)];
}

void ArgomentiTesti(benchmark::internal::Benchmark* b)
{
    b->ArgName("text")->Arg(0)->Arg(1)->Arg(2);
}

// Careful hand-written C on a char[30]: strnlen, memcpy and the terminator to
// assign, strcmp to compare. The wrapper only gives it the same syntax.
struct TestoC
{
    char v[30] = {};

    TestoC& operator=(const char* p)
    {
        const std::size_t n = strnlen(p, sizeof v - 1);
        std::memcpy(v, p, n);
        v[n] = '\0';
        return *this;
    }
};

bool operator==(const TestoC& a, const TestoC& b)
{
    return std::strcmp(a.v, b.v) == 0;
}

template <class Valore> void Assign(benchmark::State& state)
{
    const char* testo = Testo(state);
    Valore v;
    for (auto _ : state) {
        const char* p = testo;
        benchmark::DoNotOptimize(p);
        v = p;
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK_TEMPLATE(Assign, Stringa)->Apply(ArgomentiTesti);
BENCHMARK_TEMPLATE(Assign, std::string)->Apply(ArgomentiTesti);
BENCHMARK_TEMPLATE(Assign, TestoC)->Apply(ArgomentiTesti);

// Pairs to compare: two texts that differ at their first character, and two
// equal texts of 29 characters.
const char* const coppie[][2] = {
    {"Milano", "Parigi"},
    {"abcdefghijklmnopqrstuvwxyz012", "abcdefghijklmnopqrstuvwxyz012"},
};

void ArgomentiCoppie(benchmark::internal::Benchmark* b)
{
    b->ArgName("pair")->Arg(0)->Arg(1);
}

template <class Valore> void Equal(benchmark::State& state)
{
    Valore a;
    Valore b;
    a = coppie[state.range(0)][0];
    b = coppie[state.range(0)][1];
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        bool uguali = a == b;
        benchmark::DoNotOptimize(uguali);
    }
}
BENCHMARK_TEMPLATE(Equal, Stringa)->Apply(ArgomentiCoppie);
BENCHMARK_TEMPLATE(Equal, std::string)->Apply(ArgomentiCoppie);
BENCHMARK_TEMPLATE(Equal, TestoC)->Apply(ArgomentiCoppie);

} // namespace
