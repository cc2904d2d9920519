// SPDX-License-Identifier: MIT
// Uses the type as a project that took it in would, written in that project's
// own style: the old-style cast is the point, see CMakeLists.txt.
#include "Stringa.h"

int main()
{
    Stringa a;
    Stringa b;
    a = "Milano";
    b = a;
    if (!(a == b))
        return 1;
    a.Mostra();
    return (int)sizeof(Stringa) == 30 ? 0 : 1;
}
