// SPDX-License-Identifier: MIT
// The runner for POSIX systems: posix_spawn, pipes and poll.
#include "Processo.h"

#include "comando.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Orologio = std::chrono::steady_clock;

// Milliseconds left until the deadline, at least 0.
int Rimasti(Orologio::time_point scadenza)
{
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(scadenza - Orologio::now()).count();
    return ms > 0 ? static_cast<int>(ms) : 0;
}

// Reads both pipes to their end, until the deadline at most; false when it
// passed first. The deadline is looked at on every turn, so a child that
// writes faster than this reads is stopped on time too; past the limit,
// what it writes is read and dropped.
bool Leggi(int out, int err, Esito& esito, Orologio::time_point scadenza)
{
    pollfd fds[] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* dest[] = {&esito.out, &esito.err};
    int aperti = (out >= 0 ? 1 : 0) + (err >= 0 ? 1 : 0); // poll passes over a negative one
    while (aperti > 0) {
        const int rimasti = Rimasti(scadenza);
        if (rimasti == 0)
            return false;
        const int pronti = poll(fds, 2, rimasti);
        if (pronti == 0)
            return false;
        if (pronti < 0) {
            if (errno == EINTR)
                continue;
            ADD_FAILURE() << "poll: " << errno;
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                const std::size_t spazio = limite_uscita - dest[i]->size();
                const auto letti = static_cast<std::size_t>(n);
                dest[i]->append(buf, letti < spazio ? letti : spazio);
                esito.troncato = esito.troncato || letti > spazio;
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --aperti;
            }
        }
    }
    return true;
}

// Waits for the child to end, until the deadline at most; false when it
// passed first.
bool Attendi(pid_t pid, int& status, Orologio::time_point scadenza)
{
    for (;;) {
        const pid_t finito = waitpid(pid, &status, WNOHANG);
        if (finito == pid)
            return true;
        if (finito < 0 && errno != EINTR) {
            ADD_FAILURE() << "waitpid: " << errno;
            return true;
        }
        if (Rimasti(scadenza) == 0)
            return false;
        poll(nullptr, 0, 5);
    }
}

} // namespace

const char* NonPossibile(Uscita)
{
    return nullptr;
}

Esito Esegui(const std::vector<std::string>& argomenti, Uscita uscita)
{
    // The command (an emulator's words first, where there is one), then the
    // arguments.
    std::vector<std::string> parole(std::begin(comando), std::end(comando));
    parole.insert(parole.end(), argomenti.begin(), argomenti.end());
    return EseguiComando(parole, uscita, 10000);
}

Esito EseguiComando(const std::vector<std::string>& parole, Uscita uscita, int deadline_ms)
{
    // A write to a pipe without a reader raises SIGPIPE, which would end the
    // program before it could report the failed write; ignored here, it stays
    // ignored in the program, whose write then fails with EPIPE. The runner's
    // own writes need it ignored too.
    (void)signal(SIGPIPE, SIG_IGN);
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
    case Uscita::Piena:
        posix_spawn_file_actions_addopen(&azioni, 1, "/dev/full", O_WRONLY, 0);
        break;
    case Uscita::Chiusa:
        posix_spawn_file_actions_addclose(&azioni, 1);
        break;
    case Uscita::SenzaLettore:
        close(out[0]);
        out[0] = -1;
        posix_spawn_file_actions_adddup2(&azioni, out[1], 1);
        break;
    }
    posix_spawn_file_actions_adddup2(&azioni, err[1], 2);

    // posix_spawn takes its words as modifiable strings: these are copies.
    std::vector<std::string> copie = parole;
    std::vector<char*> argv;
    argv.reserve(copie.size() + 1);
    for (std::string& p : copie)
        argv.push_back(&p[0]);
    argv.push_back(nullptr);

    Esito esito;
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &azioni, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&azioni);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (rc == 0) {
        // One deadline for the whole run: reading, then waiting. When it
        // passes, the child is killed.
        const auto scadenza = Orologio::now() + std::chrono::milliseconds(deadline_ms);
        int status = 0;
        esito.finito = Leggi(out[0], err[0], esito, scadenza) && Attendi(pid, status, scadenza);
        if (!esito.finito) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        esito.uscito = WIFEXITED(status);
        esito.codice = esito.uscito ? WEXITSTATUS(status) : WTERMSIG(status);
    } else {
        ADD_FAILURE() << "posix_spawn " << argv[0] << ": " << rc;
    }
    close(in[1]);
    if (out[0] >= 0)
        close(out[0]);
    close(err[0]);
    return esito;
}
