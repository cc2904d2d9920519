# Run by CPack, outside any project: before each generator (as its
# CPACK_PROJECT_CONFIG_FILE), where it refuses a package that this build
# cannot make rightly and lays out the source archive's files, and after it
# has made its packages (as its CPACK_POST_BUILD_SCRIPTS, from CMake 3.19
# on). Whoever builds, with any umask, in any directory and on any file
# system, each package comes out the same: directories and programs 0755,
# other files 0644, members owned by root, in a fixed order, with the
# sources' time.

function(stringa_run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "stringa: failed (${failed}): ${ARGN}")
    endif()
endfunction()

# Removes the packages an earlier version left in the package folder, those
# whose names match REGEX: the folder holds one of each, which the README's
# lines name with a glob.
function(stringa_remove_earlier regex)
    file(GLOB made RELATIVE ${CPACK_PACKAGE_DIRECTORY} ${CPACK_PACKAGE_DIRECTORY}/*)
    foreach(name IN LISTS made)
        if(name MATCHES "${regex}")
            file(REMOVE ${CPACK_PACKAGE_DIRECTORY}/${name})
        endif()
    endforeach()
endfunction()

if(NOT DEFINED CPACK_PACKAGE_FILES AND CPACK_INSTALLED_DIRECTORIES)
    # Before the source archive, which holds what `git archive` holds of the
    # commit checked out: unpacked where CPack takes the files from, so that
    # nothing built or untracked comes in.
    list(GET CPACK_INSTALLED_DIRECTORIES 0 tree)
    set(git git -c safe.directory=${CPACK_STRINGA_SOURCE_DIR} -C ${CPACK_STRINGA_SOURCE_DIR})
    execute_process(COMMAND ${git} status --porcelain --untracked-files=no
        RESULT_VARIABLE failed OUTPUT_VARIABLE changed ERROR_VARIABLE error)
    if(failed)
        message(FATAL_ERROR "stringa: the source archive is made from a git checkout, with git: ${error}")
    elseif(changed)
        message(FATAL_ERROR "stringa: the source archive holds the commit checked out, but "
            "these tracked files differ from it; commit them first:\n${changed}")
    endif()
    file(REMOVE_RECURSE ${tree})
    file(MAKE_DIRECTORY ${tree})
    execute_process(COMMAND ${git} archive --format=tar HEAD
        COMMAND tar -x -C ${tree} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "stringa: git archive could not unpack the commit into ${tree}")
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_STRINGA_SOURCE_TIME})
    stringa_remove_earlier("^stringa-[^-]+\\.tar\\.gz$")
    return()
elseif(NOT DEFINED CPACK_PACKAGE_FILES)
    # Before a generator.
    if(CPACK_GENERATOR MATCHES "^(DEB|TGZ)$")
        list(FIND CPACK_STRINGA_DEBIAN_ARCHITECTURES "${CPACK_STRINGA_DEBIAN_ARCH}" known)
        if(known EQUAL -1 OR CPACK_STRINGA_DEBIAN_ARCH STREQUAL "")
            string(REPLACE ";" ", " known "${CPACK_STRINGA_DEBIAN_ARCHITECTURES}")
            message(FATAL_ERROR "stringa: no Debian package for ${CPACK_STRINGA_PROCESSOR} "
                "(Debian architecture \"${CPACK_STRINGA_DEBIAN_ARCH}\"): Debian 12's "
                "architectures are ${known}")
        endif()
        if(NOT CPACK_STRINGA_PACKAGE_BUILD)
            message(FATAL_ERROR "stringa: this build is not the packages' own (hardened, linked "
                "dynamically, installed under /usr), so CPack makes nothing here. "
                "Make the packages with: cmake --workflow --preset package (or, for "
                "another architecture, that target's workflow preset)")
        endif()
        # dpkg-shlibdeps reads the dependencies of the libraries installed
        # for the program's architecture, with that architecture's tools.
        set(ENV{DEB_HOST_ARCH} ${CPACK_STRINGA_DEBIAN_ARCH})
        if(CPACK_GENERATOR STREQUAL "DEB")
            set(arch ${CPACK_STRINGA_DEBIAN_ARCH})
            execute_process(
                COMMAND dpkg-query -W -f=\${db:Status-Status} libc6:${arch} libstdc++6:${arch}
                OUTPUT_VARIABLE status ERROR_QUIET)
            if(NOT status STREQUAL "installedinstalled")
                message(FATAL_ERROR "stringa: the ${arch} package's dependencies are read from "
                    "the run-time libraries installed for ${arch}, which are missing here. "
                    "Install them with: sudo dpkg --add-architecture ${arch} && sudo apt update "
                    "&& sudo apt install libc6:${arch} libstdc++6:${arch} libgcc-s1:${arch}")
            endif()
            stringa_remove_earlier("^(stringa|libstringa-dev)_[^_]+_[^_]+\\.deb$")
        else()
            stringa_remove_earlier("^stringa-[^-]+-${CPACK_SYSTEM_NAME}\\.tar\\.gz$")
        endif()
    endif()
    # A zip records local time: UTC's, then.
    set(ENV{TZ} UTC)
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_STRINGA_SOURCE_TIME})
    # Each Debian package carries Debian's forms of the licence and the
    # changelog (cmake/install-documents.cmake).
    if(CPACK_GENERATOR STREQUAL "DEB")
        set(ENV{STRINGA_DEBIAN_DOCS} 1)
    else()
        unset(ENV{STRINGA_DEBIAN_DOCS})
    endif()
    return()
endif()

set(time $ENV{SOURCE_DATE_EPOCH})

# Unpacks ARCHIVE into TREE (with the tool that follows, or CMake's), and
# gives everything in it Debian's modes and the sources' time.
function(stringa_unpack archive tree)
    file(REMOVE_RECURSE ${tree})
    file(MAKE_DIRECTORY ${tree})
    if(ARGN)
        stringa_run(${ARGN} ${archive} ${tree})
    else()
        stringa_run(${CMAKE_COMMAND} -E chdir ${tree} ${CMAKE_COMMAND} -E tar xf ${archive})
    endif()
    stringa_run(chmod -R u=rwX,go=rX ${tree})
    stringa_run(find ${tree} -exec touch -h -d @${time} {} +)
endfunction()

# What TREE holds, sorted byte by byte.
function(stringa_entries tree out)
    file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${tree} ${tree}/*)
    list(SORT entries)
    set(${out} ${entries} PARENT_SCOPE)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    set(tree ${package}.tree)
    if(package MATCHES "\\.deb$")
        # dpkg-deb writes it again as Debian's own packages are written. The
        # Multi-Arch field is one that CPack does not write.
        stringa_unpack(${package} ${tree} dpkg-deb --raw-extract)
        file(READ ${tree}/DEBIAN/control control)
        string(REGEX MATCH "(^|\n)Package: ([^\n]+)" _ "${control}")
        if(CMAKE_MATCH_2 IN_LIST CPACK_STRINGA_MULTI_ARCH_FOREIGN)
            string(REGEX REPLACE "\n+$" "\nMulti-Arch: foreign\n" control "${control}")
            file(WRITE ${tree}/DEBIAN/control "${control}")
        endif()
        stringa_run(dpkg-deb --root-owner-group --build ${tree} ${package})
    elseif(package MATCHES "\\.tar\\.gz$")
        stringa_unpack(${package} ${tree})
        file(GLOB top RELATIVE ${tree} ${tree}/*)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
                tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@${time}
                --format=gnu -C ${tree} -cf - ${top}
            COMMAND gzip -9 -n
            OUTPUT_FILE ${package} RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "stringa: GNU tar and gzip could not write ${package} again")
        endif()
    elseif(package MATCHES "\\.zip$")
        # Info-ZIP's zip, told to leave out the extra fields that would record
        # the builder's user and the files' other times.
        find_program(STRINGA_ZIP zip)
        if(NOT STRINGA_ZIP)
            message(FATAL_ERROR "stringa: zip, needed to write ${package} in a fixed form, is not installed: install zip")
        endif()
        stringa_unpack(${package} ${tree})
        stringa_entries(${tree} entries)
        string(REPLACE ";" "\n" entries "${entries}")
        file(WRITE ${tree}.list "${entries}\n")
        file(REMOVE ${package})
        execute_process(COMMAND ${STRINGA_ZIP} -X -q -@ ${package}
            WORKING_DIRECTORY ${tree} INPUT_FILE ${tree}.list RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "stringa: zip could not write ${package} again")
        endif()
        file(REMOVE ${tree}.list)
    endif()
    file(REMOVE_RECURSE ${tree})
endforeach()
