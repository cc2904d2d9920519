# The version's format, matched here alone for CMake (the project,
# cmake/release.cmake and cmake/snapshot.cmake read VERSION through it): a
# release, X.Y.Z; X.Y.Z+git between releases; in a published snapshot's
# copy of the tree, X.Y.Z+gitYYYYMMDD.HHMMSS.HASH.
#
# stringa_read_version(FILE) sets, in its caller: stringa_version, the
# whole; stringa_release, X.Y.Z; stringa_development, "+git..." or empty;
# stringa_snapshot, YYYYMMDD.HHMMSS.HASH or empty; stringa_snapshot_day,
# its YYYY-MM-DD or empty. VERSION of any other form stops CMake, saying
# what it holds.
macro(stringa_read_version file)
    file(STRINGS "${file}" stringa_version LIMIT_COUNT 1)
    if(NOT stringa_version MATCHES "^([0-9]+\\.[0-9]+\\.[0-9]+)(\\+git(([0-9][0-9][0-9][0-9])([0-9][0-9])([0-9][0-9])\\.[0-9][0-9][0-9][0-9][0-9][0-9]\\.[0-9a-f]+)?)?$")
        message(FATAL_ERROR "VERSION holds '${stringa_version}': a release, X.Y.Z; X.Y.Z+git between releases; "
            "or, in a published snapshot's copy, X.Y.Z+gitYYYYMMDD.HHMMSS.HASH")
    endif()
    set(stringa_release ${CMAKE_MATCH_1})
    set(stringa_development "${CMAKE_MATCH_2}")
    set(stringa_snapshot "${CMAKE_MATCH_3}")
    set(stringa_snapshot_day "")
    if(CMAKE_MATCH_3)
        set(stringa_snapshot_day ${CMAKE_MATCH_4}-${CMAKE_MATCH_5}-${CMAKE_MATCH_6})
    endif()
endmacro()
