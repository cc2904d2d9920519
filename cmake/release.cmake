# What names a build of this tree, at the top level: its version, checked
# against CHANGELOG.md and debian/changelog; the manual page, which carries
# it; and the source archive, named for it.
#
# VERSION holds the version. At a release it is that release, X.Y.Z, and
# CHANGELOG.md lists nothing as unreleased. Between releases it is the
# newest release and "+git", X.Y.Z+git, which Debian sorts after the
# release: a plain build of any commit after it carries that, and is never
# labelled as the release. A published snapshot's own copy of the tree
# carries its commit's version instead, X.Y.Z+gitYYYYMMDD.HHMMSS.HASH,
# which cmake/snapshot.cmake writes there; it is never committed.
# debian/changelog's newest entry begins with VERSION's version: Debian's
# own ways of rebuilding a package (a binNMU's +b1, a backport's ~bpo12+1,
# sbuild's --append-to-version) add to it.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/VERSION ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/debian/changelog)

# (The project has read VERSION with cmake/version.cmake.)
set(development "${stringa_development}")
set(snapshot_day "${stringa_snapshot_day}")
stringa_changelog_release(${PROJECT_SOURCE_DIR}/CHANGELOG.md release release_day unreleased)
if(NOT release STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "VERSION names release ${PROJECT_VERSION}, but the newest release in CHANGELOG.md is ${release}")
endif()
if(unreleased AND NOT development)
    message(FATAL_ERROR "CHANGELOG.md lists unreleased changes, but VERSION says release "
        "${PROJECT_VERSION}: a build would carry the release's version with other contents. "
        "Between releases VERSION is ${PROJECT_VERSION}+git (docs/versions.md)")
endif()
# debian/changelog's newest entry: stringa (VERSION...) DISTRIBUTION; ...
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog debian_entry LIMIT_COUNT 1)
if(NOT debian_entry MATCHES "^stringa \\(([^)]*)\\) ([A-Za-z-]+)")
    message(FATAL_ERROR "debian/changelog does not start with an entry: ${debian_entry}")
endif()
set(debian_version ${CMAKE_MATCH_1})
string(FIND "${debian_version}" "${stringa_version}" at)
# What follows VERSION's version is Debian's own: it starts with +, ~ or -
# (a snapshot's time, after a bare +git, would be another version).
string(LENGTH "${stringa_version}" length)
string(SUBSTRING "${debian_version}" ${length} -1 debian_suffix)
if(NOT at EQUAL 0 OR NOT debian_suffix MATCHES "^([-+~].*)?$")
    message(FATAL_ERROR "VERSION says ${stringa_version}, debian/changelog's newest entry ${debian_version}: "
        "Debian's packages would carry another version. Its newest entry begins with VERSION's version")
endif()
message(STATUS "stringa: version ${stringa_version}")

# The manual page, with its day (the release's, or a published
# snapshot's) and its version: whole in its VERSION section, and in its
# title (the footer, beside the day) as X.Y.Z or X.Y.Z+git, since a
# snapshot's whole version would run into the day at 80 columns.
if(snapshot_day)
    set(release_day ${snapshot_day})
endif()
set(stringa_title_version ${stringa_release})
if(development)
    string(APPEND stringa_title_version +git)
endif()
configure_file(${PROJECT_SOURCE_DIR}/man/stringa.1.in ${PROJECT_BINARY_DIR}/stringa.1 @ONLY)

# The source archive, stringa-<version>.tar.gz: the tracked files of the
# commit checked out, as `git archive` writes them (the same bytes each
# time), named by the commit's snapshot version (cmake/snapshot.cmake) when
# it is made, so that no two commits share a name. It stops, listing them,
# where tracked files differ from the commit.
if(EXISTS ${PROJECT_SOURCE_DIR}/.git AND NOT WIN32)
    add_custom_target(package_source
        COMMAND ${CMAKE_COMMAND} -DARCHIVE=${PROJECT_BINARY_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/snapshot.cmake
        COMMENT "Writing the source archive of the commit checked out"
        VERBATIM)
endif()
