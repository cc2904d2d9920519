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

void AssignStringa(benchmark::State& state)
{
    const char* testo = Testo(state);
    Stringa v;
    for (auto _ : state) {
        const char* p = testo;
        benchmark::DoNotOptimize(p);
        v = p;
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(AssignStringa)->Apply(ArgomentiTesti);

void AssignStdString(benchmark::State& state)
{
    const char* testo = Testo(state);
    std::string v;
    for (auto _ : state) {
        const char* p = testo;
        benchmark::DoNotOptimize(p);
        v = p;
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(AssignStdString)->Apply(ArgomentiTesti);

// The careful hand-written C assignment to a char[30].
void CopiaC(char (&v)[30], const char* p)
{
    const std::size_t n = strnlen(p, sizeof v - 1);
    std::memcpy(v, p, n);
    v[n] = '\0';
}

void AssignC(benchmark::State& state)
{
    const char* testo = Testo(state);
    char v[30] = {};
    for (auto _ : state) {
        const char* p = testo;
        benchmark::DoNotOptimize(p);
        CopiaC(v, p);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(AssignC)->Apply(ArgomentiTesti);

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

void EqualStringa(benchmark::State& state)
{
    Stringa a;
    Stringa b;
    a = coppie[state.range(0)][0];
    b = coppie[state.range(0)][1];
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        bool uguali = a == b;
        benchmark::DoNotOptimize(uguali);
    }
}
BENCHMARK(EqualStringa)->Apply(ArgomentiCoppie);

void EqualStdString(benchmark::State& state)
{
    std::string a = coppie[state.range(0)][0];
    std::string b = coppie[state.range(0)][1];
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        bool uguali = a == b;
        benchmark::DoNotOptimize(uguali);
    }
}
BENCHMARK(EqualStdString)->Apply(ArgomentiCoppie);

void EqualC(benchmark::State& state)
{
    char a[30];
    char b[30];
    CopiaC(a, coppie[state.range(0)][0]);
    CopiaC(b, coppie[state.range(0)][1]);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        bool uguali = std::strcmp(a, b) == 0;
        benchmark::DoNotOptimize(uguali);
    }
}
BENCHMARK(EqualC)->Apply(ArgomentiCoppie);

} // namespace
