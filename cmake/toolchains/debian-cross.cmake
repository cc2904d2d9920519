# Shared by the toolchain files beside it: Debian's cross compilers for the
# target `triplet` (with `compiler_suffix`, where a variant is chosen). The C
# compiler is set too, for projects built along that enable C. The target's
# own headers and libraries, which Debian's cross packages install under
# /usr/<triplet>, are the only ones searched; programs are the host's.
set(CMAKE_C_COMPILER ${triplet}-gcc${compiler_suffix})
set(CMAKE_CXX_COMPILER ${triplet}-g++${compiler_suffix})
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# qemu-user runs a target program with the target's own loader and
# libraries, those of the cross packages: the loader is looked for under
# /usr/<triplet>, and so are the libraries, first, so that the loader never
# meets a different build of the C library installed for that architecture
# with multiarch (in /lib/<triplet>, which it also searches).
set(qemu_target_libraries -L /usr/${triplet} -E LD_LIBRARY_PATH=/usr/${triplet}/lib)
