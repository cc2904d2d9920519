# 32-bit little-endian MIPS Linux, with Debian's g++-mipsel-linux-gnu;
# programs run under qemu-mipsel (Debian's qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(triplet mipsel-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-mipsel ${qemu_target_libraries})
