# What names a build of this tree, at the top level: its version, checked
# against CHANGELOG.md and debian/changelog; the manual page, which carries
# it; and the source archive, named for it.
#
# VERSION holds the version. At a release it is that release, X.Y.Z, and
# CHANGELOG.md lists nothing as unreleased. With unreleased changes it is
# a snapshot, X.Y.Z+YYYYMMDD.HHMMSS (the release before it and the time the
# snapshot was taken, in UTC), which Debian sorts after the release and
# after every earlier snapshot; debian/changelog's newest entry, UNRELEASED,
# carries the same, so that Debian's tools, which read that file alone,
# build the same version with no step before them. The README gives the one
# command that takes a snapshot.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/VERSION ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/debian/changelog)

if(NOT stringa_version MATCHES "^${PROJECT_VERSION}(\\+([0-9][0-9][0-9][0-9])([0-9][0-9])([0-9][0-9])\\.[0-9][0-9][0-9][0-9][0-9][0-9])?$")
    message(FATAL_ERROR "VERSION holds '${stringa_version}': a release, X.Y.Z, or a snapshot, X.Y.Z+YYYYMMDD.HHMMSS")
endif()
if(CMAKE_MATCH_1)
    set(snapshot_day ${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4})
endif()
stringa_changelog_release(${PROJECT_SOURCE_DIR}/CHANGELOG.md release release_day unreleased)
if(NOT release STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "VERSION names release ${PROJECT_VERSION}, but the newest release in CHANGELOG.md is ${release}")
endif()
if(unreleased AND NOT snapshot_day)
    message(FATAL_ERROR "CHANGELOG.md lists unreleased changes, but VERSION says release "
        "${PROJECT_VERSION}: a build would carry the release's version with other contents. "
        "Take a snapshot: the README's snapshot line (Install, Versions), then commit")
elseif(snapshot_day AND NOT unreleased)
    message(FATAL_ERROR "VERSION names a snapshot, ${stringa_version}, but CHANGELOG.md lists nothing "
        "as unreleased: at a release VERSION is the release alone")
endif()
# debian/changelog's newest entry: stringa (VERSION) DISTRIBUTION; ...
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog debian_entry LIMIT_COUNT 1)
if(NOT debian_entry MATCHES "^stringa \\(([^)]*)\\) ([A-Za-z-]+)")
    message(FATAL_ERROR "debian/changelog does not start with an entry: ${debian_entry}")
endif()
set(debian_version ${CMAKE_MATCH_1})
set(debian_distribution ${CMAKE_MATCH_2})
if(NOT debian_version STREQUAL stringa_version)
    message(FATAL_ERROR "VERSION says ${stringa_version}, debian/changelog's newest entry ${debian_version}: "
        "Debian's packages would carry another version. A snapshot gets its entry from the README's snapshot line")
endif()
if(snapshot_day AND NOT debian_distribution STREQUAL "UNRELEASED")
    message(FATAL_ERROR "debian/changelog's entry of snapshot ${stringa_version} is for ${debian_distribution}: a snapshot's is UNRELEASED")
endif()
message(STATUS "stringa: version ${stringa_version}")

# The manual page, with this version in its title and its day: the
# release's, or the snapshot's.
if(snapshot_day)
    set(release_day ${snapshot_day})
endif()
configure_file(${PROJECT_SOURCE_DIR}/man/stringa.1.in ${PROJECT_BINARY_DIR}/stringa.1 @ONLY)

# The source archive: the tracked files of the commit checked out, under
# stringa-<version>/, as `git archive` writes them: the same bytes each time.
find_package(Git QUIET)
if(GIT_EXECUTABLE AND EXISTS ${PROJECT_SOURCE_DIR}/.git AND NOT WIN32)
    set(git ${GIT_EXECUTABLE} -c safe.directory=${PROJECT_SOURCE_DIR} -C ${PROJECT_SOURCE_DIR})
    # It stops, listing them, where tracked files differ from the commit.
    add_custom_target(package_source
        COMMAND ${git} diff --exit-code --stat HEAD --
        COMMAND ${git} archive --format=tar.gz --prefix=${PROJECT_NAME}-${stringa_version}/
            -o ${PROJECT_BINARY_DIR}/${PROJECT_NAME}-${stringa_version}.tar.gz HEAD
        COMMENT "Writing ${PROJECT_NAME}-${stringa_version}.tar.gz from the commit checked out"
        VERBATIM)
endif()
