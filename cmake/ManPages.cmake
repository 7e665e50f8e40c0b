# dmpr_install_man_page(PAGE): installs the manual page PAGE (a path such as
# man/rastertodmpr.8; its suffix is the section) into man<section>/ under the
# install prefix, compressed with gzip -9n as Debian's policy asks. -n leaves
# out the file name and time, so the same page always makes the same bytes.
include_guard(GLOBAL)
include(GNUInstallDirs)
find_program(DMPR_GZIP gzip REQUIRED DOC "gzip, which compresses the manual pages")

function(dmpr_install_man_page page)
  get_filename_component(source ${page} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  get_filename_component(name ${source} NAME)
  get_filename_component(section ${source} LAST_EXT)
  string(SUBSTRING ${section} 1 -1 section)
  set(copy ${PROJECT_BINARY_DIR}/man/${name})
  # gzip replaces the copy with copy.gz.
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${DMPR_GZIP} -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing the manual page ${name}"
    VERBATIM)
  add_custom_target(dmpr_man_${name} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
