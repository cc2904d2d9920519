# What an install puts in place, and the packages CPack makes of it. Two
# components install alone (`cmake --install <dir> --component <name>`):
#   program      the program, its manual page, its licence and changelog;
#   development  the type: its header, CMake package files and pkg-config
#                file, relocatable, and the licence and changelog.
# CPack makes a zip of the program for Windows; for Linux the Debian
# packages stringa and libstringa-dev, laid out as Debian wants, and a
# tarball of the whole install. Every package is reproducible: the same
# sources give the same bytes (cmake/package-steps.cmake).
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)

# The version: the newest release in CHANGELOG.md, which must be this
# project's. A tree with unreleased changes gets a version that Debian sorts
# after that release, and after every earlier build of such a tree: the
# release, "+" and the sources' time.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE)
stringa_changelog_release(${PROJECT_SOURCE_DIR}/CHANGELOG.md release release_day unreleased)
if(NOT release STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "CMakeLists.txt gives version ${PROJECT_VERSION}, but the newest release in CHANGELOG.md is ${release}")
endif()

# The sources' time, which every file in the packages gets: the caller's
# SOURCE_DATE_EPOCH, else the last commit's (from git in a checkout, or from
# cmake/archive-commit.txt, which `git archive` fills in), else the newest
# release's day.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(source_time $ENV{SOURCE_DATE_EPOCH})
else()
    stringa_day_epoch(${release_day} source_time _)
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
message(STATUS "stringa: version ${stringa_version}")

# The manual page, with this version in its title and the release's day.
set(STRINGA_VERSION ${stringa_version})
set(STRINGA_RELEASE_DAY ${release_day})
configure_file(man/stringa.1.in ${PROJECT_BINARY_DIR}/stringa.1 @ONLY)

# Directories as Debian wants them, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_CONTACT "the stringa authors <stringa@example.org>"
    CACHE STRING "Maintainer of the packages: name and e-mail address")

# Installs the documents of a component, made at install time.
function(stringa_install_documents component doc_package mandir)
    install(CODE "
        set(stringa_source_dir [==[${PROJECT_SOURCE_DIR}]==])
        set(stringa_binary_dir [==[${PROJECT_BINARY_DIR}]==])
        set(stringa_doc_package ${doc_package})
        set(stringa_docdir [==[${CMAKE_INSTALL_DOCDIR}]==])
        set(stringa_mandir [==[${mandir}]==])
        set(stringa_project ${PROJECT_NAME})
        set(stringa_contact [==[${CPACK_PACKAGE_CONTACT}]==])
        include(\"\${stringa_source_dir}/cmake/install-documents.cmake\")"
        COMPONENT ${component})
endfunction()

if(WIN32)
    install(TARGETS stringa DESTINATION . COMPONENT program)
    install(FILES LICENSE README.md DESTINATION . COMPONENT program)
else()
    install(TARGETS stringa COMPONENT program)
    # A stripped install (CPack strips the packaged program) strips as
    # Debian's dh_strip does: the compiler's .comment and the .note section go
    # too.
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:stringa>\")
        endif()"
        COMPONENT program)
    stringa_install_documents(program stringa ${CMAKE_INSTALL_MANDIR})
endif()

# The type, for find_package(Stringa) and pkg-config. It is a header alone,
# the same on every architecture, so its files go under share/.
set(cmake_dir ${CMAKE_INSTALL_DATADIR}/cmake/Stringa)
install(FILES include/Stringa.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(TARGETS stringa_type EXPORT StringaTargets COMPONENT development)
install(EXPORT StringaTargets NAMESPACE Stringa:: DESTINATION ${cmake_dir}
    COMPONENT development)
configure_package_config_file(cmake/StringaConfig.cmake.in
    ${PROJECT_BINARY_DIR}/StringaConfig.cmake INSTALL_DESTINATION ${cmake_dir})
# The version file skips the pointer size check (ARCH_INDEPENDENT), and is
# written with no pointer size in it at all, so that the package holding it
# is the same from every architecture's build.
function(stringa_write_version_file)
    set(CMAKE_SIZEOF_VOID_P "")
    write_basic_package_version_file(${PROJECT_BINARY_DIR}/StringaConfigVersion.cmake
        COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
endfunction()
stringa_write_version_file()
install(FILES ${PROJECT_BINARY_DIR}/StringaConfig.cmake
    ${PROJECT_BINARY_DIR}/StringaConfigVersion.cmake
    DESTINATION ${cmake_dir} COMPONENT development)
# pkg-config finds the headers from where its file is, so the prefix can move.
file(RELATIVE_PATH pc_prefix ${CMAKE_INSTALL_FULL_DATADIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
file(RELATIVE_PATH pc_includedir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/stringa.pc.in ${PROJECT_BINARY_DIR}/stringa.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/stringa.pc DESTINATION ${CMAKE_INSTALL_DATADIR}/pkgconfig
    COMPONENT development)
if(NOT WIN32)
    stringa_install_documents(development libstringa-dev "")
endif()

# The packages: their contents and names, then the steps around each
# generator that fix their time and write them in a fixed form.
set(CPACK_PACKAGE_VERSION ${stringa_version})
set(CPACK_STRINGA_SOURCE_TIME ${source_time})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package-steps.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package-steps.cmake)
set(CPACK_STRIP_FILES ON)
# The source archive (the package_source target) is one tarball of the
# tracked files, under stringa-<version>/; the package steps put them in the
# folder CPack takes them from.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${stringa_version})
set(CPACK_SOURCE_INSTALLED_DIRECTORIES "${PROJECT_BINARY_DIR}/source-archive;/")
set(CPACK_SOURCE_IGNORE_FILES "")
set(CPACK_STRINGA_SOURCE_DIR ${PROJECT_SOURCE_DIR})
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL program)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
    include(CPack)
    return()
endif()

# Only the package's own configuration makes the real packages, and only
# for one of Debian 12's architectures, whose name they carry; CPack from any
# other build stops and says why. A cross build makes the Debian packages
# alone; its tarball, on request, names the target's processor.
set(CPACK_STRINGA_DEBIAN_ARCHITECTURES amd64 arm64 armel armhf i386 mips64el mipsel ppc64el s390x)
set(CPACK_STRINGA_DEBIAN_ARCH "${STRINGA_DEBIAN_ARCH}")
set(CPACK_STRINGA_PROCESSOR ${CMAKE_SYSTEM_PROCESSOR})
if(STRINGA_HARDEN AND NOT STRINGA_STATIC AND CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(CPACK_STRINGA_PACKAGE_BUILD TRUE)
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${STRINGA_DEBIAN_ARCH})
if(CMAKE_CROSSCOMPILING)
    set(CPACK_GENERATOR DEB)
    set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
else()
    set(CPACK_GENERATOR DEB TGZ)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${PROJECT_NAME})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Each package's description begins with its own summary line; CPack adds
# the project's summary in front unless that is left at CPack's default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME stringa)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
    "compare two city names and print the verdict in Italian
stringa holds the city names Milano and Parigi in two fixed-capacity text
values, compares them exactly and prints the verdict in Italian, as one line
on standard output: Stringhe diverse. It takes no options and reads no input.
A failed write of the verdict makes it exit with status 1.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libstringa-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "fixed-capacity text value type for C++, in one header
Stringa keeps a short text, at most 29 characters and a terminator, in a
fixed array of 30 characters inside each value, and never allocates. It is
assigned from a C string, copied whole, compared exactly with == and shown
on standard output. This package holds its header, with CMake package files
(find_package(Stringa), target Stringa::Stringa) and a pkg-config file.")
# Multi-Arch fields CPack does not write; the package steps add them.
set(CPACK_STRINGA_MULTI_ARCH_FOREIGN libstringa-dev)
include(CPack)
