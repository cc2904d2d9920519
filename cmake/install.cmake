# What an install puts in place; nothing is made at install time, so an
# install only copies. Two components install alone
# (`cmake --install <dir> --component <name>`):
#   program      the program, its manual page, its licence and changelog
#                (top level only);
#   development  the type: its header, CMake package files and pkg-config
#                file, relocatable.
# CPack makes a zip of the program for Windows.
include(CMakePackageConfigHelpers)

# stringa_install_folders(COMPONENT FOLDER...): the folders that COMPONENT
# installs into, each missing one (and each missing parent, the prefix
# included) made readable by all, whatever the umask of the install: CMake
# makes them with mkdir, which the umask trims, and its default directory
# permissions do not undo that. Run before the component's files. Each
# folder made is listed in the build's install_folders.txt, beside CMake's
# manifest of the files, so that an uninstall removes what the install
# made and no other.
function(stringa_install_folders component)
    if(CMAKE_HOST_WIN32)
        return()
    endif()
    install(CODE "set(stringa_folders ${ARGN})
        set(stringa_folders_made \"${CMAKE_BINARY_DIR}/install_folders.txt\")" COMPONENT ${component})
    install(CODE [[
        foreach(folder IN LISTS stringa_folders)
            if(NOT IS_ABSOLUTE "${folder}")
                set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
            endif()
            set(path "$ENV{DESTDIR}${folder}")
            set(missing "")
            while(NOT EXISTS "${path}")
                list(INSERT missing 0 "${path}")
                get_filename_component(path "${path}" DIRECTORY)
            endwhile()
            foreach(path IN LISTS missing)
                file(MAKE_DIRECTORY "${path}")
                execute_process(COMMAND chmod u=rwx,go=rx "${path}" RESULT_VARIABLE status)
                if(NOT status EQUAL 0)
                    message(FATAL_ERROR "could not make ${path} readable by all (chmod: ${status})")
                endif()
                file(APPEND "${stringa_folders_made}" "${path}\n")
            endforeach()
        endforeach()]] COMPONENT ${component})
endfunction()

if(stringa_top_level)
    # The install's manifests, of its files and of the folders it made, made
    # by whoever configures: an install as root (sudo cmake --install) then
    # writes into them and leaves them theirs, for the README's uninstall
    # lines.
    file(TOUCH ${CMAKE_BINARY_DIR}/install_manifest.txt ${CMAKE_BINARY_DIR}/install_folders.txt)
    if(WIN32)
        install(TARGETS stringa DESTINATION . COMPONENT program)
        install(FILES LICENSE README.md DESTINATION . COMPONENT program)
    else()
        stringa_install_folders(program ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1
            ${CMAKE_INSTALL_DOCDIR})
        install(TARGETS stringa COMPONENT program)
        install(FILES ${PROJECT_BINARY_DIR}/stringa.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT program)
        install(FILES LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
    endif()
endif()

# The type, for find_package(Stringa) and pkg-config. It is a header alone,
# the same on every architecture, so its files go under share/; the header
# in a folder of its own, which the include path names.
set(cmake_dir ${CMAKE_INSTALL_DATADIR}/cmake/Stringa)
stringa_install_folders(development ${CMAKE_INSTALL_INCLUDEDIR}/stringa ${cmake_dir}
    ${CMAKE_INSTALL_DATADIR}/pkgconfig)
install(FILES include/Stringa.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/stringa
    COMPONENT development)
install(TARGETS Stringa EXPORT StringaTargets COMPONENT development)
install(EXPORT StringaTargets NAMESPACE Stringa:: DESTINATION ${cmake_dir}
    COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/StringaConfig.cmake.in
    ${PROJECT_BINARY_DIR}/StringaConfig.cmake INSTALL_DESTINATION ${cmake_dir})
# The version file skips the pointer size check (ARCH_INDEPENDENT), and is
# written with no pointer size in it at all, so that it is the same from
# every architecture's build.
function(stringa_write_version_file)
    set(CMAKE_SIZEOF_VOID_P "")
    write_basic_package_version_file(${PROJECT_BINARY_DIR}/StringaConfigVersion.cmake
        VERSION ${stringa_version} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
endfunction()
stringa_write_version_file()
install(FILES ${PROJECT_BINARY_DIR}/StringaConfig.cmake
    ${PROJECT_BINARY_DIR}/StringaConfigVersion.cmake
    DESTINATION ${cmake_dir} COMPONENT development)
# pkg-config finds the header from where its file is, so the prefix can move.
file(RELATIVE_PATH pc_prefix ${CMAKE_INSTALL_FULL_DATADIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
file(RELATIVE_PATH pc_includedir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/stringa.pc.in ${PROJECT_BINARY_DIR}/stringa.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/stringa.pc DESTINATION ${CMAKE_INSTALL_DATADIR}/pkgconfig
    COMPONENT development)

if(NOT stringa_top_level)
    return()
endif()

# The Windows zip: the program, its licence and README, in a folder of the
# zip's name; the package steps fix its time and form, the sources' time.
if(WIN32)
    # The sources' time: the caller's SOURCE_DATE_EPOCH, else the last commit's
    # (from git in a checkout, or from cmake/archive-commit.txt, which
    # `git archive` fills in), else the day of the release or snapshot.
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(source_time $ENV{SOURCE_DATE_EPOCH})
    else()
        stringa_day_epoch(${release_day} source_time)
        file(READ ${PROJECT_SOURCE_DIR}/cmake/archive-commit.txt archived)
        find_package(Git QUIET)
        if(archived MATCHES "^([0-9]+)")
            set(source_time ${CMAKE_MATCH_1})
        elseif(GIT_EXECUTABLE AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
            # Whoever builds, even when another user owns the checkout.
            execute_process(
                COMMAND ${GIT_EXECUTABLE} -c safe.directory=${PROJECT_SOURCE_DIR} log -1 --format=%ct
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            if(commit_time MATCHES "^[0-9]+$")
                set(source_time ${commit_time})
            endif()
            # A new commit configures again.
            if(EXISTS ${PROJECT_SOURCE_DIR}/.git/logs/HEAD)
                set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                    ${PROJECT_SOURCE_DIR}/.git/logs/HEAD)
            endif()
        endif()
    endif()
    set(CPACK_PACKAGE_VERSION ${stringa_version})
    set(CPACK_STRINGA_SOURCE_TIME ${source_time})
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package-steps.cmake)
    set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package-steps.cmake)
    set(CPACK_STRIP_FILES ON)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL program)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
    include(CPack)
endif()
