// SPDX-License-Identifier: MIT
// Uses every operation of the type, so that each is compiled as the standard
// this file is built with.
#include "Stringa.h"

bool UsaStringa()
{
    Stringa a;
    Stringa b;
    a = "Milano";
    b = a;
    a.Mostra();
    return a == b;
}
