// SPDX-License-Identifier: MIT
// The parent's own library, which holds a Stringa value.
#include "Stringa.h"

void citta();

void citta()
{
    Stringa c;
    c = "Milano";
    c.Mostra();
}
