# Hardens everything this project builds with the run-time protections of
# the OpenSSF's compiler hardening guide for C and C++ that this compiler and
# its target have, as a position-independent executable. (The Debian
# package gets the same protections from dpkg-buildflags and debian/rules.)
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

# Each flag is kept where the compiler (for compile flags) or the compiler
# and linker (for link flags) take it without a diagnostic: the probe turns
# the compiler's warnings and the linker's into errors, so a flag that is
# ignored or unused for this target (an ARM flag on x86) is left out.
function(stringa_accepted out kind)
    set(kept "")
    foreach(flag IN LISTS ARGN)
        string(MAKE_C_IDENTIFIER "STRINGA_ACCEPTS${flag}" accepted)
        if(kind STREQUAL "COMPILE")
            set(CMAKE_REQUIRED_FLAGS "-Werror ${flag}")
        else()
            set(CMAKE_REQUIRED_FLAGS -Werror)
            set(CMAKE_REQUIRED_LINK_OPTIONS ${flag} -Wl,--fatal-warnings)
        endif()
        check_cxx_source_compiles("int main() { return 0; }" ${accepted})
        if(${accepted})
            list(APPEND kept ${flag})
        endif()
    endforeach()
    set(${out} ${kept} PARENT_SCOPE)
endfunction()

stringa_accepted(openssf_compile COMPILE
    -fstack-clash-protection -fstack-protector-strong -fstrict-flex-arrays=3
    -fcf-protection=full -mbranch-protection=standard)
stringa_accepted(openssf_link LINK
    -Wl,-z,noexecstack -Wl,-z,relro -Wl,-z,now)

# The paths of the sources and of the build leave no trace in what is built,
# wherever they are. The later map wins, so a build directory inside the
# source tree is mapped as one outside it is.
stringa_accepted(prefix_maps COMPILE
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")

# Fortify at level 3, undefined first, as the guide says, so that it does
# not clash with a level the compiler or the caller's flags set; and the C++
# library's assertions.
add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3 -D_GLIBCXX_ASSERTIONS
    ${openssf_compile} ${prefix_maps})
add_link_options(${openssf_link})

# Position-independent programs, linked as such (-fPIE and -pie).
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported()
