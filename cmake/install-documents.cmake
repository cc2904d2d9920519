# Run by `cmake --install` (and by CPack) for each component: installs its
# documents, made now rather than at configure time, since only an install
# needs them. The caller sets stringa_source_dir, stringa_binary_dir,
# stringa_doc_package (the package whose documents these are),
# stringa_docdir, stringa_mandir (empty for no manual page),
# stringa_project and stringa_contact.
#
# A plain install puts the licence and the changelog as the project writes
# them. For the Debian packages (CPack's DEB generator sets
# STRINGA_DEBIAN_DOCS), each package carries them as Debian wants: the
# licence in Debian's machine-readable copyright format, the changelog in
# Debian's format, compressed, in /usr/share/doc/<package>.
include("${stringa_source_dir}/cmake/changelog.cmake")

set(made "${stringa_binary_dir}/documents/${stringa_doc_package}")
file(MAKE_DIRECTORY "${made}")

# Compresses FILE to OUT as Debian wants it: at the highest level, and
# without the file's name and time, so the same input gives the same bytes.
function(stringa_gzip file out)
    find_program(STRINGA_GZIP gzip)
    if(NOT STRINGA_GZIP)
        message(FATAL_ERROR "gzip, needed to install the compressed documents, is not installed: install gzip")
    endif()
    execute_process(COMMAND "${STRINGA_GZIP}" -9 -n -c "${file}" OUTPUT_FILE "${out}"
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip could not compress ${file}")
    endif()
endfunction()

if(stringa_mandir)
    stringa_gzip("${stringa_binary_dir}/stringa.1" "${made}/stringa.1.gz")
    file(INSTALL "${made}/stringa.1.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/${stringa_mandir}/man1")
endif()

if(NOT "$ENV{STRINGA_DEBIAN_DOCS}")
    file(INSTALL "${stringa_source_dir}/LICENSE" "${stringa_source_dir}/CHANGELOG.md"
        DESTINATION "${CMAKE_INSTALL_PREFIX}/${stringa_docdir}")
    return()
endif()

# The licence, in Debian's machine-readable copyright format; MIT is called
# Expat there. Each line of the text is indented and a blank line is " .".
file(READ "${stringa_source_dir}/LICENSE" licence)
string(REGEX MATCH "\nCopyright \\(c\\) ([^\n]+)" _ "${licence}")
set(holders "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\n\n(Permission)" "\\1" licence "${licence}")
string(REGEX REPLACE "\n$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
file(WRITE "${made}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${stringa_project}

Files: *
Copyright: ${holders}
License: Expat
 ${licence}
")

# The changelog, turned from Keep a Changelog's Markdown into the Debian
# changelog format that tools read in a native package: one entry per
# released version, each "### Kind" heading a "* Kind:" item, each "- item"
# a sub-item under it. Unreleased changes are left out. Each entry must be
# dated after the one before it: releases made on one day are a minute apart.
file(READ "${stringa_source_dir}/CHANGELOG.md" changelog)
string(REPLACE ";" "\\;" changelog "${changelog}")
string(REPLACE "\n" ";" lines "${changelog}")
string(REGEX MATCHALL "\n## \\[[0-9][^]]*\\] - [0-9]+-[0-9]+-[0-9]+" days "${changelog}")
list(TRANSFORM days REPLACE ".* - " "")
set(debian "")
set(trailer "")
set(in_release FALSE)
foreach(line IN LISTS lines)
    if(line MATCHES "^## \\[([0-9][^]]*)\\] - ([0-9]+-[0-9]+-[0-9]+)$")
        string(APPEND debian "${trailer}${stringa_project} (${CMAKE_MATCH_1}) unstable; urgency=medium\n")
        # Older releases made on the same day as this one.
        set(release_day ${CMAKE_MATCH_2})
        list(REMOVE_AT days 0)
        set(minutes 0)
        foreach(older IN LISTS days)
            if(NOT older STREQUAL release_day)
                break()
            endif()
            math(EXPR minutes "${minutes} + 1")
        endforeach()
        stringa_day_rfc5322(${release_day} ${minutes} day)
        set(trailer "\n -- ${stringa_contact}  ${day}\n\n")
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
file(WRITE "${made}/changelog" "${debian}${trailer}")
stringa_gzip("${made}/changelog" "${made}/changelog.gz")

file(INSTALL "${made}/copyright" "${made}/changelog.gz"
    DESTINATION "${CMAKE_INSTALL_PREFIX}/share/doc/${stringa_doc_package}")
