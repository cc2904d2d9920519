# The Debian architecture the program is built for, in STRINGA_DEBIAN_ARCH:
# the build machine's, or, when cross-compiling, the one dpkg-architecture
# names for the compiler's GNU system type. Empty where dpkg is missing or
# the target is none of Debian's (Windows). Hardening asks dpkg-buildflags
# for this architecture's flags, and the Debian package is labelled with it.
set(STRINGA_DEBIAN_ARCH "")
if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
        OUTPUT_VARIABLE gnu_type OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND dpkg-architecture -t${gnu_type} -qDEB_HOST_ARCH
        OUTPUT_VARIABLE STRINGA_DEBIAN_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
else()
    execute_process(COMMAND dpkg --print-architecture
        OUTPUT_VARIABLE STRINGA_DEBIAN_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
