// Runs the built program as a real process and checks its exact output,
// its standard error and its exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char verdetto[] = "Stringhe diverse\n";
const char errore[] = "stringa: errore di scrittura su standard output\n";

// Where the program's standard output goes.
enum class Uscita { Pipe, DevFull, Chiusa };

struct Esito
{
    std::string out;
    std::string err;
    bool finito = false; // ended by itself, before the deadline
    int status = -1;
};

// Reads both pipes to their end, for at most deadline_ms in all.
void Leggi(int out, int err, Esito& esito, int deadline_ms)
{
    pollfd fds[] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* dest[] = {&esito.out, &esito.err};
    int aperti = 2;
    while (aperti > 0) {
        const int pronti = poll(fds, 2, deadline_ms);
        if (pronti == 0)
            return;
        if (pronti < 0) {
            if (errno == EINTR)
                continue;
            ADD_FAILURE() << "poll: " << errno;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                dest[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --aperti;
            }
        }
    }
    esito.finito = true;
}

// Starts the program with the given arguments; its standard input is a pipe
// held open that never sends, so a program that read it would never end.
Esito Esegui(const std::vector<std::string>& argomenti, Uscita uscita = Uscita::Pipe)
{
    int in[2];
    int out[2];
    int err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2: " << errno;
        return {};
    }

    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_adddup2(&azioni, in[0], 0);
    switch (uscita) {
    case Uscita::Pipe:
        posix_spawn_file_actions_adddup2(&azioni, out[1], 1);
        break;
    case Uscita::DevFull:
        posix_spawn_file_actions_addopen(&azioni, 1, "/dev/full", O_WRONLY, 0);
        break;
    case Uscita::Chiusa:
        posix_spawn_file_actions_addclose(&azioni, 1);
        break;
    }
    posix_spawn_file_actions_adddup2(&azioni, err[1], 2);

    std::string programma = STRINGA_PROGRAM;
    std::vector<std::string> parole = argomenti;
    std::vector<char*> argv{&programma[0]};
    for (std::string& p : parole)
        argv.push_back(&p[0]);
    argv.push_back(nullptr);

    Esito esito;
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, programma.c_str(), &azioni, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&azioni);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (rc == 0) {
        Leggi(out[0], err[0], esito, 10000);
        if (!esito.finito)
            kill(pid, SIGKILL);
        waitpid(pid, &esito.status, 0);
    } else {
        ADD_FAILURE() << "posix_spawn " << programma << ": " << rc;
    }
    close(in[1]);
    close(out[0]);
    close(err[0]);
    return esito;
}

void VerificaSuccesso(const Esito& esito)
{
    ASSERT_TRUE(esito.finito) << "the program did not end: is it reading standard input?";
    EXPECT_EQ(esito.out, verdetto);
    EXPECT_EQ(esito.err, "");
    ASSERT_TRUE(WIFEXITED(esito.status)) << "status " << esito.status;
    EXPECT_EQ(WEXITSTATUS(esito.status), 0);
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
        {"--help"}, {"--version"}, {""}, {"Milano", "Milano"}, {"-", "--", "-x", "<", "%s%n"}};
    for (const auto& argomenti : casi) {
        SCOPED_TRACE(testing::PrintToString(argomenti));
        VerificaSuccesso(Esegui(argomenti));
    }
}

TEST(Program, FailedWriteIsReportedAndExitsOne)
{
    for (Uscita uscita : {Uscita::DevFull, Uscita::Chiusa}) {
        SCOPED_TRACE(uscita == Uscita::DevFull ? "standard output is /dev/full"
                                               : "standard output is closed");
        const Esito esito = Esegui({}, uscita);
        ASSERT_TRUE(esito.finito);
        EXPECT_EQ(esito.err, errore);
        ASSERT_TRUE(WIFEXITED(esito.status)) << "status " << esito.status;
        EXPECT_EQ(WEXITSTATUS(esito.status), 1);
    }
}

} // namespace
