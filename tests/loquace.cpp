// SPDX-License-Identifier: MIT
// Writes more than the test runner keeps (3,000,000 bytes on standard
// output), then a word on standard error, and ends: the runner's limit is
// tested with it on every platform.
#include <cstdio>

int main()
{
    static char blocco[100000];
    for (char& c : blocco)
        c = 'x';
    for (int i = 0; i < 30; ++i)
        std::fwrite(blocco, 1, sizeof blocco, stdout);
    std::fflush(stdout);
    std::fputs("fine", stderr);
    return 0;
}
