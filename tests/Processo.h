// SPDX-License-Identifier: MIT
// Starts the built program as a real process, with its standard output where
// a test wants it, and collects what it writes and how it ends. Each platform
// has its own runner behind this interface.
#ifndef PROCESSO_H
#define PROCESSO_H

#include <cstddef>
#include <string>
#include <vector>

// Where the program's standard output goes.
enum class Uscita : unsigned char {
    Pipe,         // a pipe the test reads
    Piena,        // a device that is always full
    Chiusa,       // nowhere: the program has no standard output
    SenzaLettore, // a pipe whose reading end is already closed
};

struct Esito
{
    std::string out;
    std::string err;
    bool finito = false;   // ended by itself, before the deadline
    bool uscito = false;   // ended by exiting, not by a signal
    int codice = -1;       // its exit status; or, when it did not exit, the signal
    bool troncato = false; // wrote more than the runner keeps (out and err are cut there)
};

// How much of each output the runner keeps.
constexpr std::size_t limite_uscita = 1 << 20;

// Why this platform cannot give the program that standard output, or nullptr
// when it can.
const char* NonPossibile(Uscita uscita);

// Runs the program with the given arguments, for at most 10 s. Its standard
// input is a pipe held open that never sends, so a program that read it would
// not end.
Esito Esegui(const std::vector<std::string>& argomenti, Uscita uscita = Uscita::Pipe);

// Runs the command (its words), as Esegui runs the program, for at most
// deadline_ms in all: reading its outputs and waiting for it to end. When
// that passes, it is killed, and finito is false.
Esito EseguiComando(const std::vector<std::string>& parole, Uscita uscita, int deadline_ms);

#endif
