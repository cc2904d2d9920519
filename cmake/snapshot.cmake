# Takes a snapshot of a tree with unreleased changes: VERSION and the
# newest entry of debian/changelog (UNRELEASED) become the newest release,
# "+" and the time now in UTC, which Debian sorts after that release and
# after every earlier snapshot. Run it in the source tree once the changes
# are committed, then commit the two files it changes:
#   cmake -P cmake/snapshot.cmake && git commit -m Snapshot VERSION debian/changelog
cmake_minimum_required(VERSION 3.16)
get_filename_component(top ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)

stringa_changelog_release(${top}/CHANGELOG.md release release_day unreleased)
if(NOT unreleased)
    message(FATAL_ERROR "CHANGELOG.md lists nothing as unreleased: there is nothing to take a snapshot of")
endif()
string(TIMESTAMP stamp "%Y%m%d.%H%M%S" UTC)
set(version ${release}+${stamp})

# A release's entry is followed by a new one that says what it holds; the
# entry of an earlier snapshot only takes the new version and date.
# (Its first line, read whole: file(STRINGS) would escape its ";".)
file(READ ${top}/debian/changelog entry LIMIT 200)
string(REGEX REPLACE "\n.*" "" entry "${entry}")
set(text "Unreleased changes: see CHANGELOG.md.")
if(entry MATCHES "\\) UNRELEASED;")
    set(text "")
endif()
find_program(DCH dch)
if(NOT DCH)
    message(FATAL_ERROR "dch is not installed: it is in the Debian package devscripts")
endif()
execute_process(
    COMMAND ${DCH} --maintmaint --newversion ${version} --distribution UNRELEASED "${text}"
    WORKING_DIRECTORY ${top} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "dch failed: ${errors}")
endif()
file(WRITE ${top}/VERSION "${version}\n")
message(STATUS "VERSION and debian/changelog: ${version}")
