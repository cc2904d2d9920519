# 64-bit RISC-V Linux, with Debian's g++-riscv64-linux-gnu; programs run under
# qemu-riscv64 (Debian's qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(triplet riscv64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-riscv64 ${qemu_target_libraries})
