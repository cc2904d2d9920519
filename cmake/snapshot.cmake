# A snapshot's version, from its commit alone: VERSION's release, "+git",
# the commit's committer time in UTC and the first seven characters of its
# hash, for example X.Y.Z+git20261224.221502.5331cc6, which Debian sorts
# after the release, after a plain build's X.Y.Z+git and after every
# earlier commit's. The commit is the one `git archive` recorded in
# cmake/archive-commit.txt, or git's HEAD in a checkout. At a release,
# VERSION alone. It is never committed: it goes into a build's own copy.
#
#   cmake -P cmake/snapshot.cmake                  prints it
#   cmake -DSUITE=trixie -P cmake/snapshot.cmake   writes it into this copy
#       of the tree: VERSION, and debian/changelog's newest entry, for SUITE
#       and dated at the commit
#   cmake -DARCHIVE=DIR -P cmake/snapshot.cmake    writes the source archive,
#       DIR/stringa-<version>.tar.gz: the commit's tracked files, as
#       `git archive` writes them (package_source)
cmake_minimum_required(VERSION 3.16)
get_filename_component(top ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)

include(${top}/cmake/version.cmake)
stringa_read_version(${top}/VERSION)
set(version ${stringa_version})
set(release ${stringa_release})
set(development "${stringa_development}")
set(named "${stringa_snapshot}")

# The commit: recorded by git archive, or checked out (read by whoever
# builds, even where another user owns the checkout).
find_program(GIT git)
set(git ${GIT} -c safe.directory=${top} -C ${top})
file(READ ${top}/cmake/archive-commit.txt archived)
if(archived MATCHES "^([0-9]+) ([0-9a-f]+)")
    set(commit_time ${CMAKE_MATCH_1})
    set(commit ${CMAKE_MATCH_2})
elseif(GIT AND EXISTS ${top}/.git)
    execute_process(COMMAND ${git} log -1 --format=%ct\ %H
        OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed OR NOT head MATCHES "^([0-9]+) ([0-9a-f]+)$")
        message(FATAL_ERROR "git cannot read the commit checked out in ${top}")
    endif()
    set(commit_time ${CMAKE_MATCH_1})
    set(commit ${CMAKE_MATCH_2})
elseif(development AND NOT named)
    message(FATAL_ERROR "${top} is neither a git checkout nor a git archive: no commit names its snapshot")
endif()
string(SUBSTRING "${commit}" 0 7 short)

if(NOT development OR named)
    set(snapshot ${version})
else()
    set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
    string(TIMESTAMP stamp "%Y%m%d.%H%M%S" UTC)
    string(TIMESTAMP day "%a, %d %b %Y %H:%M:%S +0000" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
    set(snapshot ${release}+git${stamp}.${short})
endif()

if(DEFINED ARCHIVE)
    execute_process(COMMAND ${git} status --porcelain --untracked-files=no
        OUTPUT_VARIABLE changed RESULT_VARIABLE failed)
    if(failed OR NOT changed STREQUAL "")
        message(FATAL_ERROR "the archive holds the commit alone, but these tracked files have changes "
            "not committed:\n${changed}")
    endif()
    set(archive ${ARCHIVE}/stringa-${snapshot}.tar.gz)
    execute_process(COMMAND ${git} archive --format=tar.gz --prefix=stringa-${snapshot}/ -o ${archive} HEAD
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "git archive failed")
    endif()
    message(STATUS "${archive}")
elseif(DEFINED SUITE)
    if(NOT development OR named)
        message(FATAL_ERROR "VERSION is ${version}: a snapshot is taken of a tree between releases (X.Y.Z+git)")
    endif()
    find_program(DCH dch)
    if(NOT DCH)
        message(FATAL_ERROR "dch is not installed: it is in the Debian package devscripts")
    endif()
    execute_process(
        COMMAND ${DCH} --maintmaint --newversion ${snapshot} --distribution ${SUITE} --force-distribution
            "Snapshot of commit ${commit}."
        WORKING_DIRECTORY ${top} RESULT_VARIABLE failed ERROR_VARIABLE errors)
    if(failed)
        message(FATAL_ERROR "dch failed: ${errors}")
    endif()
    # The entry's date is the commit's, so that every builder writes the
    # same changelog.
    file(READ ${top}/debian/changelog changelog)
    string(REGEX REPLACE "^([^\n]*\n(  [^\n]*\n|\n)* -- [^\n]*>  )[^\n]*" "\\1${day}" changelog "${changelog}")
    file(WRITE ${top}/debian/changelog "${changelog}")
    file(WRITE ${top}/VERSION "${snapshot}\n")
    message(STATUS "VERSION and debian/changelog: ${snapshot}, for ${SUITE}")
else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${snapshot})
endif()
