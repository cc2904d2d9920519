# What an install puts in place, and the packages CPack makes of it: a zip
# for Windows; for Linux a Debian package and a tarball, laid out as Debian
# wants a program's files.

if(WIN32)
    install(TARGETS stringa DESTINATION .)
    install(FILES LICENSE README.md DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    include(CPack)
    return()
endif()

set(generated ${PROJECT_BINARY_DIR}/share)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
find_program(GZIP gzip REQUIRED)

# Compresses FILE to FILE.gz as Debian wants it: at the highest level, and
# without the file's name and time, so the same input gives the same bytes.
function(stringa_gzip file)
    execute_process(COMMAND ${GZIP} -9 -n -c ${file} OUTPUT_FILE ${file}.gz
        COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# The manual page, with this version in its title.
configure_file(man/stringa.1.in ${generated}/stringa.1 @ONLY)
stringa_gzip(${generated}/stringa.1)

# The licence, in Debian's machine-readable copyright format; MIT is called
# Expat there. Each line of the text is indented and a blank line is " .".
file(READ LICENSE testo)
string(REGEX MATCH "\nCopyright \\(c\\) ([^\n]+)" _ "${testo}")
set(titolari "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\n\n(Permission)" "\\1" testo "${testo}")
string(REGEX REPLACE "\n$" "" testo "${testo}")
string(REPLACE "\n\n" "\n.\n" testo "${testo}")
string(REPLACE "\n" "\n " testo "${testo}")
file(WRITE ${generated}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${titolari}
License: Expat
 ${testo}
")

# The changelog, turned from Keep a Changelog's Markdown into the Debian
# changelog format that tools read in a native package: one entry per
# released version, each "### Kind" heading a "* Kind:" item, each "- item"
# a sub-item under it. Unreleased changes are left out.
set(CPACK_PACKAGE_CONTACT "the stringa authors <stringa@example.org>"
    CACHE STRING "Maintainer of the packages: name and e-mail address")
file(READ CHANGELOG.md markdown)
string(REPLACE ";" "\\;" markdown "${markdown}")
string(REPLACE "\n" ";" righe "${markdown}")
set(scarti 0 3 2 5 0 3 5 1 4 6 2 4)
set(giorni Sun Mon Tue Wed Thu Fri Sat)
set(mesi Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(debian "")
set(trailer "")
foreach(riga IN LISTS righe)
    if(riga MATCHES "^## \\[([0-9][^]]*)\\] - ([0-9]+)-([0-9]+)-([0-9]+)$")
        string(APPEND debian "${trailer}${PROJECT_NAME} (${CMAKE_MATCH_1}) unstable; urgency=medium\n")
        # The day of the week of the entry's date (Sakamoto's method).
        math(EXPR anno "${CMAKE_MATCH_2}")
        math(EXPR mese "${CMAKE_MATCH_3}")
        math(EXPR giorno "${CMAKE_MATCH_4}")
        math(EXPR indice "${mese} - 1")
        list(GET scarti ${indice} scarto)
        set(a ${anno})
        if(mese LESS 3)
            math(EXPR a "${a} - 1")
        endif()
        math(EXPR dow "(${a} + ${a} / 4 - ${a} / 100 + ${a} / 400 + ${scarto} + ${giorno}) % 7")
        list(GET giorni ${dow} nome_giorno)
        list(GET mesi ${indice} nome_mese)
        set(trailer "\n -- ${CPACK_PACKAGE_CONTACT}  ${nome_giorno}, ${giorno} ${nome_mese} ${anno} 00:00:00 +0000\n\n")
        set(in_versione TRUE)
    elseif(riga MATCHES "^## ")
        set(in_versione FALSE)
    elseif(in_versione AND riga MATCHES "^### (.+)$")
        string(APPEND debian "\n  * ${CMAKE_MATCH_1}:\n")
    elseif(in_versione AND riga MATCHES "^- (.+)$")
        string(APPEND debian "    - ${CMAKE_MATCH_1}\n")
    elseif(in_versione AND riga MATCHES "^  (.+)$")
        string(APPEND debian "      ${CMAKE_MATCH_1}\n")
    endif()
endforeach()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
file(WRITE ${generated}/changelog "${debian}${trailer}")
stringa_gzip(${generated}/changelog)

# Directories as Debian wants them, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS stringa)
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
