# What an install puts in place, and the packages CPack makes of it: a zip
# for Windows; for Linux a Debian package and a tarball, laid out as Debian
# wants a program's files. Every package is reproducible: the same sources
# give the same bytes, whatever the build's path, clock, umask or locale.

# CPack reads this file again while it packages, outside any project: before
# each generator, to fix the time that the packages record, and after each
# package is made.
if(NOT DEFINED PROJECT_NAME)
    if(NOT DEFINED CPACK_PACKAGE_FILES)
        # The time of every file in the packages: the caller's
        # SOURCE_DATE_EPOCH, else the last commit's, else the newest release's
        # day in CHANGELOG.md (a source tree outside git). A zip records local
        # time, so the local time zone is UTC's.
        set(ENV{TZ} UTC)
        if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
            set(epoch "${CPACK_STRINGA_RELEASE_EPOCH}")
            if(EXISTS "${CPACK_STRINGA_SOURCE_DIR}/.git")
                execute_process(COMMAND git log -1 --format=%ct
                    WORKING_DIRECTORY "${CPACK_STRINGA_SOURCE_DIR}"
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
                if(commit_time MATCHES "^[0-9]+$")
                    set(epoch ${commit_time})
                endif()
            endif()
            if(epoch)
                set(ENV{SOURCE_DATE_EPOCH} ${epoch})
            endif()
        endif()
    elseif(CPACK_GENERATOR STREQUAL "DEB")
        # CPack gives the archive's members the modes of the umask; dpkg-deb
        # writes the package again as Debian's own are written: members owned
        # by root, in order, with fixed modes and SOURCE_DATE_EPOCH's time.
        foreach(deb IN LISTS CPACK_PACKAGE_FILES)
            set(tree ${deb}.tree)
            file(REMOVE_RECURSE ${tree})
            execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree}
                RESULT_VARIABLE failed)
            if(NOT failed)
                execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${deb}
                    OUTPUT_QUIET RESULT_VARIABLE failed)
            endif()
            if(failed)
                message(FATAL_ERROR "dpkg-deb could not write ${deb} again")
            endif()
            file(REMOVE_RECURSE ${tree})
        endforeach()
    endif()
    return()
endif()

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
file(READ CHANGELOG.md changelog)
# Directories as Debian wants them, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The packages' times, fixed at packaging time by the code above: it needs
# this tree's place and, for a tree outside git, the newest release's day.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_FILE})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_FILE})
set(CPACK_STRINGA_SOURCE_DIR ${PROJECT_SOURCE_DIR})
string(REGEX MATCH "\n## \\[[0-9][^]]*\\] - ([0-9]+-[0-9]+-[0-9]+)\n" _ "${changelog}")
execute_process(COMMAND date -u -d "${CMAKE_MATCH_1}" +%s
    OUTPUT_VARIABLE CPACK_STRINGA_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)

if(WIN32)
    install(TARGETS stringa DESTINATION .)
    install(FILES LICENSE README.md DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    include(CPack)
    return()
endif()

set(generated ${PROJECT_BINARY_DIR}/share)

# Compresses FILE to FILE.gz as Debian wants it: at the highest level, and
# without the file's name and time, so the same input gives the same bytes.
find_program(GZIP gzip)
function(stringa_gzip file)
    execute_process(COMMAND ${GZIP} -9 -n -c ${file} OUTPUT_FILE ${file}.gz
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip could not compress ${file}: install gzip")
    endif()
endfunction()

# The manual page, with this version in its title.
configure_file(man/stringa.1.in ${generated}/stringa.1 @ONLY)
stringa_gzip(${generated}/stringa.1)

# The licence, in Debian's machine-readable copyright format; MIT is called
# Expat there. Each line of the text is indented and a blank line is " .".
file(READ LICENSE licence)
string(REGEX MATCH "\nCopyright \\(c\\) ([^\n]+)" _ "${licence}")
set(holders "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\n\n(Permission)" "\\1" licence "${licence}")
string(REGEX REPLACE "\n$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
file(WRITE ${generated}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${holders}
License: Expat
 ${licence}
")

# The changelog, turned from Keep a Changelog's Markdown into the Debian
# changelog format that tools read in a native package: one entry per
# released version, each "### Kind" heading a "* Kind:" item, each "- item"
# a sub-item under it. Unreleased changes are left out.
set(CPACK_PACKAGE_CONTACT "the stringa authors <stringa@example.org>"
    CACHE STRING "Maintainer of the packages: name and e-mail address")
string(REPLACE ";" "\\;" changelog "${changelog}")
string(REPLACE "\n" ";" lines "${changelog}")
set(debian "")
set(trailer "")
foreach(line IN LISTS lines)
    if(line MATCHES "^## \\[([0-9][^]]*)\\] - ([0-9]+-[0-9]+-[0-9]+)$")
        string(APPEND debian "${trailer}${PROJECT_NAME} (${CMAKE_MATCH_1}) unstable; urgency=medium\n")
        execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_2}"
            OUTPUT_VARIABLE day OUTPUT_STRIP_TRAILING_WHITESPACE)
        set(trailer "\n -- ${CPACK_PACKAGE_CONTACT}  ${day}\n\n")
        set(in_release TRUE)
    elseif(line MATCHES "^## ")
        set(in_release FALSE)
    elseif(in_release AND line MATCHES "^### (.+)$")
        string(APPEND debian "\n  * ${CMAKE_MATCH_1}:\n")
    elseif(in_release AND line MATCHES "^- (.+)$")
        string(APPEND debian "    - ${CMAKE_MATCH_1}\n")
    elseif(in_release AND line MATCHES "^  (.+)$")
        string(APPEND debian "      ${CMAKE_MATCH_1}\n")
    endif()
endforeach()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
file(WRITE ${generated}/changelog "${debian}${trailer}")
stringa_gzip(${generated}/changelog)

install(TARGETS stringa)
# A stripped install (CPack strips the packaged program) strips as Debian's
# dh_strip does: the compiler's .comment and the .note section go too.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:stringa>\")
    endif()")
install(FILES ${generated}/stringa.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/copyright ${generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_DESCRIPTION
    "stringa holds the city names Milano and Parigi in two fixed-capacity text
values, compares them exactly and prints the verdict in Italian, as one line
on standard output: Stringhe diverse. It takes no options and reads no input.
A failed write of the verdict makes it exit with status 1.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
