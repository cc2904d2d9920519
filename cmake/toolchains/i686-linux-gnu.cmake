# 32-bit x86 Linux (i686, without SSE2), with Debian's g++-i686-linux-gnu.
# The host runs its programs natively; it has no 32-bit C library of its own,
# so they run through the target's dynamic loader from the cross libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(triplet i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/${triplet}/lib/ld-linux.so.2 --library-path /usr/${triplet}/lib)
