# Files installed gzip-compressed, as Debian's policy asks of manual pages
# and changelogs: gzip -9n, whose -n leaves the file name and time out of
# the header, so the same file always makes the same bytes.
include_guard(GLOBAL)
include(GNUInstallDirs)
find_program(DMPR_GZIP gzip REQUIRED DOC "gzip, which compresses the manual pages and the changelog")

# dmpr_install_compressed(FILE DESTINATION): compresses FILE (relative to the
# source tree) at build time and installs it into DESTINATION as FILE's name
# with .gz added.
function(dmpr_install_compressed file destination)
  get_filename_component(source ${file} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  get_filename_component(name ${source} NAME)
  set(copy ${PROJECT_BINARY_DIR}/compressed/${name})
  # gzip replaces the copy with copy.gz.
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${DMPR_GZIP} -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${file}"
    VERBATIM)
  add_custom_target(dmpr_compress_${name} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${destination})
endfunction()

# dmpr_install_man_page(PAGE): the manual page PAGE (such as
# man/rastertodmpr.8; its suffix is the section), compressed, into
# man<section>/ under the install prefix.
function(dmpr_install_man_page page)
  get_filename_component(section ${page} LAST_EXT)
  string(SUBSTRING ${section} 1 -1 section)
  dmpr_install_compressed(${page} ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
