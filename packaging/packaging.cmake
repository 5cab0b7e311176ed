# What `cmake --install` puts where, the Debian package cpack makes of it,
# and the `dist` target's release tarball. The man page and the changelog
# go in gzip-compressed (-9n: no name or time stamp, so the same sources
# give the same bytes); the licence goes in as the machine-readable
# copyright file Debian reads from /usr/share/doc/<package>/copyright.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# LICENSE in the copyright file's form: the licence's text from its first
# paragraph, every line indented by one space, an empty line as " .".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(FIND "${license}" "Permission is hereby granted" license_start)
string(SUBSTRING "${license}" ${license_start} -1 license)
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " LICENSE_TEXT " ${license}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)

set(compressed_docs "")
foreach(doc IN ITEMS ${PROJECT_SOURCE_DIR}/doc/tax90.1 ${CMAKE_CURRENT_LIST_DIR}/changelog)
  get_filename_component(name ${doc} NAME)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/${name}.gz
    COMMAND gzip -9n -c ${doc} > ${PROJECT_BINARY_DIR}/doc/${name}.gz
    DEPENDS ${doc}
    COMMENT "Compressing ${name}")
  list(APPEND compressed_docs ${PROJECT_BINARY_DIR}/doc/${name}.gz)
endforeach()
add_custom_target(tax90_docs ALL DEPENDS ${compressed_docs})

install(TARGETS tax90 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cmake --install --strip, and the package) also drops
# the compilers' notes, as Debian's own packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tax90\" COMMAND_ERROR_IS_FATAL ANY)
  endif()")
# Debian's spelling check knows one word of the worksheet's labels as a
# misspelling: the override says it is meant.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME tax90)
install(FILES ${PROJECT_BINARY_DIR}/doc/tax90.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tax90)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tax90)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "tax90 maintainers <maintainers@tax90.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "tax90 maintainers <maintainers@tax90.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "estimate 1990 US federal income tax along the Form 1040-ES worksheet")
set(CPACK_PACKAGE_DESCRIPTION "tax90 works out a household's 1990 US federal income tax and the
estimated-tax payments still due, line by line along the 1990 Form 1040-ES
worksheet: the filing status and dependents, income and deductions, the
tax from the 1990 rate schedules, self-employment tax, credits and
withholding, down to the amount still owed. An amended estimate spreads
the unpaid balance over the installments still ahead.

It runs in a terminal on an 80x25 colour text screen and is driven from
the keyboard alone: answers are typed at a question mark, F9 leaves and
F10 steps back to correct an answer. The screens are terse and fixed,
each line numbered and labelled as on the worksheet, the amounts shown in
whole dollars. It reads and writes no files and keeps nothing between
runs.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The release tarball: tax90-<version>/ with the static executable, the man
# page, the user's guide as one HTML page, README.md and LICENSE. Static
# glibc breaks name-service look-ups, dlopen and iconv's loadable
# conversions; the program uses none of them: make-dist.sh checks the
# program's objects, and --fatal-warnings turns glibc's link-time warning
# for any of them into an error.
if(TAX90_STATIC)
  target_link_options(tax90 PRIVATE -static -Wl,--fatal-warnings)
  include(${PROJECT_SOURCE_DIR}/cmake/guide.cmake)
  set(guide_html ${PROJECT_BINARY_DIR}/doc/guide.html)
  tax90_guide_html(${guide_html})
  set(dist_name tax90-${PROJECT_VERSION})
  add_custom_target(dist
    COMMAND sh ${PROJECT_SOURCE_DIR}/tools/make-dist.sh $<TARGET_FILE:tax90> ${PROJECT_SOURCE_DIR} ${dist_name}
      ${PROJECT_BINARY_DIR}/${dist_name}-${CMAKE_SYSTEM_PROCESSOR}-linux.tar.gz ${guide_html}
      $<TARGET_OBJECTS:tax90> $<TARGET_FILE:tax90_console> $<TARGET_FILE:tax90_estimator>
    DEPENDS tax90 ${guide_html}
    VERBATIM)
endif()
