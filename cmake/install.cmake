# What an install puts in place; nothing is made at install time, so an
# install only copies. Two components install alone
# (`cmake --install <dir> --component <name>`):
#   program      the program, its manual page, its licence and changelog
#                (top level only);
#   development  the type: its header, CMake package files and pkg-config
#                file, relocatable.
# CPack makes a zip of the program for Windows; `package_source` writes the
# source archive elsewhere.
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)

# The version: the newest release in CHANGELOG.md, which must be this
# project's. A tree with unreleased changes gets a version that sorts after
# that release, and after every earlier build of such a tree: the release,
# "+" and the sources' time. A packager may give the version the package
# carries instead (STRINGA_VERSION), which must be this release or one after
# it in that form.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
stringa_changelog_release(${PROJECT_SOURCE_DIR}/CHANGELOG.md release release_day unreleased)
if(NOT release STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "CMakeLists.txt gives version ${PROJECT_VERSION}, but the newest release in CHANGELOG.md is ${release}")
endif()

# The sources' time: the caller's SOURCE_DATE_EPOCH, else the last commit's
# (from git in a checkout, or from cmake/archive-commit.txt, which
# `git archive` fills in), else the newest release's day.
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
set(stringa_version ${PROJECT_VERSION})
if(unreleased)
    # string(TIMESTAMP) tells SOURCE_DATE_EPOCH's time; the variable is put
    # back as it was, since compilers read it too.
    set(caller_epoch "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} ${source_time})
    string(TIMESTAMP stamp "%Y%m%d.%H%M%S" UTC)
    if(caller_epoch STREQUAL "")
        unset(ENV{SOURCE_DATE_EPOCH})
    else()
        set(ENV{SOURCE_DATE_EPOCH} "${caller_epoch}")
    endif()
    string(APPEND stringa_version "+${stamp}")
endif()
set(STRINGA_VERSION "" CACHE STRING "The version to carry, if not the one CHANGELOG.md gives")
if(STRINGA_VERSION)
    if(NOT STRINGA_VERSION STREQUAL PROJECT_VERSION AND NOT STRINGA_VERSION MATCHES "^${PROJECT_VERSION}\\+[0-9A-Za-z.+~]+$")
        message(FATAL_ERROR "STRINGA_VERSION is ${STRINGA_VERSION}: it must be ${PROJECT_VERSION}, or ${PROJECT_VERSION}+ and more")
    endif()
    set(stringa_version ${STRINGA_VERSION})
endif()
message(STATUS "stringa: version ${stringa_version}")

# Directories readable by all, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(stringa_top_level)
    # The manual page, with this version in its title and the release's day.
    configure_file(${PROJECT_SOURCE_DIR}/man/stringa.1.in ${PROJECT_BINARY_DIR}/stringa.1 @ONLY)
    if(WIN32)
        install(TARGETS stringa DESTINATION . COMPONENT program)
        install(FILES LICENSE README.md DESTINATION . COMPONENT program)
    else()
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

# The Windows zip: the program, its licence and README, in a folder of the
# zip's name; the package steps fix its time and form.
if(WIN32)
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
