// SPDX-License-Identifier: MIT
// Writes more than the test runner keeps (3,000,000 bytes on standard
// output), then a word on standard error, and ends: the runner's limit is
// tested with it on every platform. A failed write makes it exit with 1.
#include <cstddef>
#include <cstdio>

int main()
{
    static char blocco[100000];
    for (char& c : blocco)
        c = 'x';
    for (int i = 0; i < 30; ++i) {
        if (std::fwrite(blocco, 1, sizeof blocco, stdout) != sizeof blocco)
            return 1;
    }
    if (std::fflush(stdout) != 0 || std::fputs("fine", stderr) == EOF)
        return 1;
    return 0;
}
