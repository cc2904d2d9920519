// SPDX-License-Identifier: MIT
// stringa: compares two city names held in Stringa values and writes the
// verdict on standard output.
#include "Stringa.h"

#include <iostream>

int main()
{
    using std::cerr;
    using std::cout;
    using std::endl;

    Stringa s1;
    Stringa s2;
    s1 = "Milano";
    s2 = "Parigi";

    if (s1 == s2)
        cout << "Stringhe uguali" << endl;
    else
        cout << "Stringhe diverse" << endl;

    // endl has flushed the line, so a full, closed or failing standard
    // output shows here; the program must not report success then.
    if (!cout) {
        cerr << "stringa: errore di scrittura su standard output" << endl;
        return 1;
    }
    return 0;
}
