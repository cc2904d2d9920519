// SPDX-License-Identifier: MIT
// The runner for Windows: CreateProcessW, anonymous pipes and a reading thread
// for each of the program's two outputs.
#include "Processo.h"

#include "comando.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Quotes one argument so that the program's runtime splits the command line
// back into exactly that argument (backslashes count only before a quote).
std::string Citato(const std::string& argomento)
{
    std::string citato = "\"";
    std::string::size_type barre = 0;
    for (char c : argomento) {
        if (c == '\\') {
            ++barre;
            continue;
        }
        citato.append(c == '"' ? 2 * barre + 1 : barre, '\\');
        citato += c;
        barre = 0;
    }
    citato.append(2 * barre, '\\');
    citato += '"';
    return citato;
}

// The UTF-8 text as UTF-16, which Windows' wide-character API takes: the
// program's path comes from CMake in UTF-8, and the narrow API would read
// it in the code page instead, so a path with an accented letter would not
// be found.
std::wstring Utf16(const std::string& testo)
{
    if (testo.empty())
        return {};
    const int lunghezza = static_cast<int>(testo.size());
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, testo.data(), lunghezza, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(static_cast<std::wstring::size_type>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, testo.data(), lunghezza, &wide[0], n);
    return wide;
}

// Reads a pipe to its end; past the limit, what comes is read and dropped,
// and troncato says so.
void Leggi(HANDLE pipe, std::string& dest, bool& troncato)
{
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) {
        const std::size_t spazio = limite_uscita - dest.size();
        const std::size_t letti = n;
        dest.append(buf, letti < spazio ? letti : spazio);
        troncato = troncato || letti > spazio;
    }
}

// A pipe whose writing end (or, for standard input, reading end) the program
// inherits; the other end stays here.
struct Pipe
{
    HANDLE leggi = nullptr;
    HANDLE scrivi = nullptr;

    bool Apri(bool il_programma_legge)
    {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        if (!CreatePipe(&leggi, &scrivi, &sa, 0))
            return false;
        return SetHandleInformation(il_programma_legge ? scrivi : leggi, HANDLE_FLAG_INHERIT, 0);
    }
    static void Chiudi(HANDLE& h)
    {
        if (h != nullptr)
            CloseHandle(h);
        h = nullptr;
    }
    ~Pipe()
    {
        Chiudi(leggi);
        Chiudi(scrivi);
    }
};

} // namespace

const char* NonPossibile(Uscita uscita)
{
    if (uscita == Uscita::Piena)
        return "Windows has no device that is always full";
    return nullptr;
}

Esito Esegui(const std::vector<std::string>& argomenti, Uscita uscita)
{
    // The command (the program's path), then the arguments.
    std::vector<std::string> parole(std::begin(comando), std::end(comando));
    parole.insert(parole.end(), argomenti.begin(), argomenti.end());
    return EseguiComando(parole, uscita, 10000);
}

Esito EseguiComando(const std::vector<std::string>& parole, Uscita uscita, int deadline_ms)
{
    if (const char* perche = NonPossibile(uscita)) {
        ADD_FAILURE() << perche;
        return {};
    }
    Pipe in;
    Pipe out;
    Pipe err;
    if (!in.Apri(true) || !out.Apri(false) || !err.Apri(false)) {
        ADD_FAILURE() << "CreatePipe: " << GetLastError();
        return {};
    }

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in.leggi;
    si.hStdError = err.scrivi;
    switch (uscita) {
    case Uscita::Pipe:
        si.hStdOutput = out.scrivi;
        break;
    case Uscita::SenzaLettore:
        Pipe::Chiudi(out.leggi);
        si.hStdOutput = out.scrivi;
        break;
    case Uscita::Chiusa:
        si.hStdOutput = nullptr;
        break;
    case Uscita::Piena: // refused above
        break;
    }

    std::string riga;
    for (const std::string& parola : parole)
        riga += Citato(parola) + ' ';

    std::wstring riga_wide = Utf16(riga);
    Esito esito;
    if (riga_wide.empty()) {
        ADD_FAILURE() << "not UTF-8: " << riga;
        return esito;
    }
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &riga_wide[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi)) {
        ADD_FAILURE() << "CreateProcess " << riga << ": " << GetLastError();
        return esito;
    }
    // Only the program holds the writing ends now, so the reads end with it.
    Pipe::Chiudi(in.leggi);
    Pipe::Chiudi(out.scrivi);
    Pipe::Chiudi(err.scrivi);
    // Each reader says on its own whether it cut its output.
    bool troncato_out = false;
    bool troncato_err = false;
    std::thread lettore_out;
    if (out.leggi != nullptr)
        lettore_out = std::thread(Leggi, out.leggi, std::ref(esito.out), std::ref(troncato_out));
    std::thread lettore_err(Leggi, err.leggi, std::ref(esito.err), std::ref(troncato_err));

    esito.finito =
        WaitForSingleObject(pi.hProcess, static_cast<DWORD>(deadline_ms)) == WAIT_OBJECT_0;
    if (!esito.finito)
        TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    if (lettore_out.joinable())
        lettore_out.join();
    lettore_err.join();
    esito.troncato = troncato_out || troncato_err;
    DWORD codice = 0;
    GetExitCodeProcess(pi.hProcess, &codice);
    esito.uscito = true;
    esito.codice = static_cast<int>(codice);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return esito;
}
