# Reads CHANGELOG.md (Keep a Changelog), and turns its days into times, in
# CMake alone: no `date`, whose options differ between GNU and the BSDs.

# The newest release's version and day (YYYY-MM-DD), and whether anything is
# listed as unreleased.
function(stringa_changelog_release file version_var day_var unreleased_var)
    file(STRINGS "${file}" lines)
    set(in_unreleased FALSE)
    set(unreleased FALSE)
    foreach(line IN LISTS lines)
        if(line MATCHES "^## \\[Unreleased\\]")
            set(in_unreleased TRUE)
        elseif(line MATCHES "^## \\[([0-9][^]]*)\\] - ([0-9]+-[0-9]+-[0-9]+)$")
            set(${version_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
            set(${day_var} "${CMAKE_MATCH_2}" PARENT_SCOPE)
            set(${unreleased_var} ${unreleased} PARENT_SCOPE)
            return()
        elseif(in_unreleased AND line MATCHES "^- ")
            set(unreleased TRUE)
        endif()
    endforeach()
    message(FATAL_ERROR "${file} lists no release (## [X.Y.Z] - YYYY-MM-DD)")
endfunction()

# Seconds from 1970-01-01 to the start of DAY (YYYY-MM-DD), in UTC.
function(stringa_day_epoch day epoch_var)
    if(NOT day MATCHES "^([0-9][0-9][0-9][0-9])-0*([0-9]+)-0*([0-9]+)$")
        message(FATAL_ERROR "not a day: ${day}")
    endif()
    set(y ${CMAKE_MATCH_1})
    set(m ${CMAKE_MATCH_2})
    set(d ${CMAKE_MATCH_3})
    # Days from the civil date, counting years from March, so that the leap
    # day ends a year.
    if(m LESS_EQUAL 2)
        math(EXPR y "${y} - 1")
        math(EXPR m "${m} + 9")
    else()
        math(EXPR m "${m} - 3")
    endif()
    math(EXPR era "${y} / 400")
    math(EXPR yoe "${y} - ${era} * 400")
    math(EXPR doy "(153 * ${m} + 2) / 5 + ${d} - 1")
    math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
    math(EXPR days "${era} * 146097 + ${doe} - 719468")
    math(EXPR epoch "${days} * 86400")
    set(${epoch_var} ${epoch} PARENT_SCOPE)
endfunction()

# Run as a script, `cmake -P cmake/changelog.cmake FILE`, it prints FILE's
# newest release, and "unreleased" after it if anything is listed as
# unreleased: for the checks, which read older commits' CHANGELOG.md too.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    stringa_changelog_release("${CMAKE_ARGV3}" version day unreleased)
    if(unreleased)
        set(version "${version} unreleased")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${version}")
endif()
