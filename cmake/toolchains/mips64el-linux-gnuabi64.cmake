# 64-bit little-endian MIPS Linux, with Debian's g++-mips64el-linux-gnuabi64;
# programs run under qemu-mips64el (Debian's qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(triplet mips64el-linux-gnuabi64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-mips64el ${qemu_target_libraries})
