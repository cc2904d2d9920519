// SPDX-License-Identifier: MIT
// Runs the built program as a real process and checks its exact output,
// its standard error and its exit status.
#include "Processo.h"

#include "loquace.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The standard runtime ends a line as its platform does: CR LF on Windows.
#if defined(_WIN32)
#define FINE_RIGA "\r\n"
#else
#define FINE_RIGA "\n"
#endif
constexpr const char* verdetto = "Stringhe diverse" FINE_RIGA;
constexpr const char* errore = "stringa: errore di scrittura su standard output" FINE_RIGA;

void VerificaSuccesso(const Esito& esito)
{
    ASSERT_TRUE(esito.finito) << "the program did not end: is it reading standard input?";
    EXPECT_EQ(esito.out, verdetto);
    EXPECT_EQ(esito.err, "");
    ASSERT_TRUE(esito.uscito) << "ended by signal " << esito.codice;
    EXPECT_EQ(esito.codice, 0);
}

// Standard input is open and silent in every run: a program that read it
// would not end, and the run would fail.
TEST(Program, PrintsVerdictAndExitsZeroWithoutReadingInput)
{
    VerificaSuccesso(Esegui({}));
}

TEST(Program, IgnoresArguments)
{
    const std::vector<std::vector<std::string>> casi = {
        {"--help"},
        {"--version"},
        {""},
        {"Milano", "Milano"},
        {"-", "--", "-x", "<", "%s%n"},
        {"a b", "\"", "\\", "x\\\"y\\\\"}, // quoting, as Windows passes arguments
    };
    for (const auto& argomenti : casi) {
        SCOPED_TRACE(testing::PrintToString(argomenti));
        VerificaSuccesso(Esegui(argomenti));
    }
}

// The ways a write to standard output can fail, named for the test's name.
struct Guasto
{
    Uscita uscita;
    const char* nome;
};

void PrintTo(const Guasto& guasto, std::ostream* os)
{
    *os << guasto.nome;
}

class FailedWrite : public testing::TestWithParam<Guasto>
{};

#if !defined(_WIN32)
// What descriptor 1 is when a program starts with its standard output
// closed, in this environment: empty when it stays closed. A library that
// the dynamic loader preloads into every program (faketime's, through
// LD_PRELOAD, as reprotest varies the clock) may open a file before main and
// be given that descriptor; the program's output then goes there.
std::string DescrittoreUnoAllAvvio()
{
    const Esito esito = EseguiComando(
        // The test comes first: the shell makes descriptors of its own for
        // a command's output, which would take a closed 1.
        {"/bin/sh", "-c",
         "if [ -e /proc/$$/fd/1 ]; then d=$(readlink /proc/$$/fd/1); echo \"$d\" >&2; fi"},
        Uscita::Chiusa, 10000);
    std::string preso = esito.err;
    if (!preso.empty() && preso.back() == '\n')
        preso.pop_back();
    return preso;
}
#endif

TEST_P(FailedWrite, IsReportedAndExitsOne)
{
    const Uscita uscita = GetParam().uscita;
    if (const char* perche = NonPossibile(uscita))
        GTEST_SKIP() << perche;
    const Esito esito = Esegui({}, uscita);
    ASSERT_TRUE(esito.finito);
#if !defined(_WIN32)
    // A write that succeeded, though standard output was closed: the
    // program's fault, unless the environment gave it a descriptor 1.
    if (uscita == Uscita::Chiusa && esito.uscito && esito.codice == 0 && esito.err.empty()) {
        const std::string preso = DescrittoreUnoAllAvvio();
        const char* precaricato = std::getenv("LD_PRELOAD");
        if (!preso.empty())
            GTEST_SKIP() << "standard output cannot be closed here: before main, descriptor 1 is "
                         << preso << ", opened by a preloaded library (LD_PRELOAD="
                         << (precaricato != nullptr ? precaricato : "") << ", /etc/ld.so.preload)";
    }
#endif
    EXPECT_EQ(esito.err, errore);
    ASSERT_TRUE(esito.uscito) << "ended by signal " << esito.codice;
    EXPECT_EQ(esito.codice, 1);
}

const Guasto guasti[] = {
    {Uscita::Piena, "OutputFull"},
    {Uscita::Chiusa, "OutputClosed"},
    {Uscita::SenzaLettore, "PipeWithoutReader"},
};

INSTANTIATE_TEST_SUITE_P(Output, FailedWrite, testing::ValuesIn(guasti),
                         [](const testing::TestParamInfo<Guasto>& caso) {
                             return std::string(caso.param.nome);
                         });

#if !defined(_WIN32)
// The runner's deadline holds for the whole run: a child that never ends is
// killed when it passes, whether it keeps writing (slowly, or faster than
// the runner reads), stays silent, or has closed its outputs and only runs
// on; and it keeps no more of an output than its limit.
TEST(Runner, KillsAChildThatNeverEndsAtItsDeadline)
{
    const char* const copioni[] = {
        "while :; do echo riga; sleep 0.1; done",
        "exec yes",
        "exec sleep 100",
        "exec >&- 2>&-; while :; do :; done",
    };
    for (const char* copione : copioni) {
        SCOPED_TRACE(copione);
        const Esito esito = EseguiComando({"/bin/sh", "-c", copione}, Uscita::Pipe, 500);
        EXPECT_FALSE(esito.finito) << "the runner says it ended by itself";
        EXPECT_FALSE(esito.uscito);
        EXPECT_EQ(esito.codice, SIGKILL) << "not killed";
        EXPECT_LE(esito.out.size(), limite_uscita);
    }
}

#endif

// A child that writes more than the limit and ends is seen to end; what
// the runner keeps stops at the limit, and says so.
TEST(Runner, KeepsNoMoreThanItsLimit)
{
    const Esito esito = EseguiComando(
        std::vector<std::string>(std::begin(loquace), std::end(loquace)), Uscita::Pipe, 60000);
    EXPECT_TRUE(esito.finito);
    EXPECT_TRUE(esito.uscito);
    EXPECT_EQ(esito.codice, 0);
    EXPECT_EQ(esito.out.size(), limite_uscita);
    EXPECT_EQ(esito.out.find_first_not_of('x'), std::string::npos);
    EXPECT_TRUE(esito.troncato);
    EXPECT_EQ(esito.err, "fine");
}

} // namespace
