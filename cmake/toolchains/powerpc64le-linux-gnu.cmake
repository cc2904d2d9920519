# 64-bit little-endian POWER Linux, with Debian's g++-powerpc64le-linux-gnu;
# programs run under qemu-ppc64le (Debian's qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(triplet powerpc64le-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-ppc64le ${qemu_target_libraries})
