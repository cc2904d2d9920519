# Builds everything as Debian builds its packages, and hardens it further:
# Debian's own flags for the target's architecture, as dpkg-buildflags gives
# them with every hardening feature on, then the run-time protections of the
# OpenSSF's compiler hardening guide for C and C++ that this compiler and its
# target accept.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS)
    set(arch_env "")
    if(STRINGA_DEBIAN_ARCH)
        set(arch_env DEB_HOST_ARCH=${STRINGA_DEBIAN_ARCH})
    endif()
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${arch_env} ${DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE debian_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE)
        separate_arguments(debian_${kind} UNIX_COMMAND "${debian_${kind}}")
        # The build type decides optimisation and debug information.
        list(FILTER debian_${kind} EXCLUDE REGEX "^-(O.*|g[0-9]*)$")
    endforeach()
else()
    message(STATUS "stringa: no dpkg-buildflags here; hardening with the flags below only")
endif()

# Each flag is kept where the compiler (for compile flags) or the compiler
# and linker (for link flags) accept it for this target.
function(stringa_accepted out kind)
    set(kept "")
    foreach(flag IN LISTS ARGN)
        string(MAKE_C_IDENTIFIER "STRINGA_ACCEPTS${flag}" accepted)
        if(kind STREQUAL "COMPILE")
            check_cxx_compiler_flag("${flag}" ${accepted})
        else()
            set(CMAKE_REQUIRED_LINK_OPTIONS ${flag})
            check_cxx_source_compiles("int main() { return 0; }" ${accepted}
                FAIL_REGEX "warning|ignored|unknown|unrecognized|unsupported")
        endif()
        if(${accepted})
            list(APPEND kept ${flag})
        endif()
    endforeach()
    set(${out} ${kept} PARENT_SCOPE)
endfunction()

stringa_accepted(openssf_compile COMPILE
    -D_GLIBCXX_ASSERTIONS -fstack-clash-protection -fstack-protector-strong
    -fstrict-flex-arrays=3 -fcf-protection=full -mbranch-protection=standard)
stringa_accepted(openssf_link LINK
    -Wl,-z,nodlopen -Wl,-z,noexecstack -Wl,-z,relro -Wl,-z,now)

# The paths of the sources and of the build leave no trace in what is built,
# wherever they are: dpkg-buildflags maps the source tree alone, and not at
# all when its path holds white space. The later map wins, so a build
# directory inside the source tree is mapped as one outside it is.
stringa_accepted(prefix_maps COMPILE
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")

# Fortify at level 3 in place of Debian's 2: undefined first, as the guide
# says, so that the new level does not clash with the old one.
add_compile_options(${debian_CPPFLAGS} ${debian_CXXFLAGS}
    -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3 ${openssf_compile} ${prefix_maps})
add_link_options(${debian_LDFLAGS} ${openssf_link})

# Position-independent programs, linked as such (-fPIE and -pie).
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported()
