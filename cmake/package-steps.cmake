# Run by CPack for the Windows zip, outside any project: before the
# generator (as its CPACK_PROJECT_CONFIG_FILE), where it fixes the time the
# zip records, and after it (as its CPACK_POST_BUILD_SCRIPTS, from CMake 3.19
# on), where it writes the zip again in a fixed form. Whoever builds, with
# any umask and in any directory, the zip comes out the same: directories
# and programs 0755, other files 0644, in a fixed order, with the sources'
# time.

if(NOT DEFINED CPACK_PACKAGE_FILES)
    # A zip records local time: UTC's, then.
    set(ENV{TZ} UTC)
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_STRINGA_SOURCE_TIME})
    return()
endif()

function(stringa_run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "stringa: failed (${failed}): ${ARGN}")
    endif()
endfunction()

set(time $ENV{SOURCE_DATE_EPOCH})
# Info-ZIP's zip, told to leave out the extra fields that would record the
# builder's user and the files' other times.
find_program(STRINGA_ZIP zip)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.zip$")
        continue()
    endif()
    if(NOT STRINGA_ZIP)
        message(FATAL_ERROR "stringa: zip, needed to write ${package} in a fixed form, is not installed: install zip")
    endif()
    set(tree ${package}.tree)
    file(REMOVE_RECURSE ${tree})
    file(MAKE_DIRECTORY ${tree})
    stringa_run(${CMAKE_COMMAND} -E chdir ${tree} ${CMAKE_COMMAND} -E tar xf ${package})
    stringa_run(chmod -R u=rwX,go=rX ${tree})
    stringa_run(find ${tree} -exec touch -h -d @${time} {} +)
    file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${tree} ${tree}/*)
    list(SORT entries)
    string(REPLACE ";" "\n" entries "${entries}")
    file(WRITE ${tree}.list "${entries}\n")
    file(REMOVE ${package})
    execute_process(COMMAND ${STRINGA_ZIP} -X -q -@ ${package}
        WORKING_DIRECTORY ${tree} INPUT_FILE ${tree}.list RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "stringa: zip could not write ${package} again")
    endif()
    file(REMOVE_RECURSE ${tree} ${tree}.list)
endforeach()
