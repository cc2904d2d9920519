# 64-bit Windows, with Debian's MinGW-w64 g++ (g++-mingw-w64-x86-64-posix);
# programs run under Wine (Debian's wine64). Everything links statically, so
# a program needs no DLL beside it, under Wine or on Windows, and without the
# link time in its header, so the same sources give the same program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triplet x86_64-w64-mingw32)
set(compiler_suffix -posix) # the POSIX threads model, which std::thread needs
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
