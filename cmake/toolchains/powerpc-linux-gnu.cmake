# 32-bit big-endian PowerPC Linux, with Debian's g++-powerpc-linux-gnu;
# programs run under qemu-ppc (Debian's qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc)
set(triplet powerpc-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-ppc ${qemu_target_libraries})
