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
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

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

} // namespace

const char* NonPossibile(Uscita uscita)
{
    if (uscita == Uscita::SenzaLettore)
        return "on POSIX a write to a pipe without a reader raises SIGPIPE, which ends the "
               "program by design";
    return nullptr;
}

Esito Esegui(const std::vector<std::string>& argomenti, Uscita uscita)
{
    if (const char* perche = NonPossibile(uscita)) {
        ADD_FAILURE() << perche;
        return {};
    }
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
    case Uscita::SenzaLettore: // refused above
        break;
    }
    posix_spawn_file_actions_adddup2(&azioni, err[1], 2);

    // The command (an emulator's words first, where there is one), then the
    // arguments.
    std::vector<std::string> parole(std::begin(comando), std::end(comando));
    parole.insert(parole.end(), argomenti.begin(), argomenti.end());
    std::vector<char*> argv;
    argv.reserve(parole.size() + 1);
    for (std::string& p : parole)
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
        Leggi(out[0], err[0], esito, 10000);
        if (!esito.finito)
            kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        esito.uscito = WIFEXITED(status);
        esito.codice = esito.uscito ? WEXITSTATUS(status) : WTERMSIG(status);
    } else {
        ADD_FAILURE() << "posix_spawn " << argv[0] << ": " << rc;
    }
    close(in[1]);
    close(out[0]);
    close(err[0]);
    return esito;
}
