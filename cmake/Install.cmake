# Install rules: the filter goes where CUPS looks for filters, the printer
# descriptions where its driver lister (lpinfo -m, lpadmin -m) finds them,
# the manual page, compressed, under the install prefix, and the copyright
# notice and changelog into the package's documentation folder.
#
# CUPS looks only in its own folders, whatever the install prefix, so these
# are absolute paths asked from cups-config at configure time (override them
# with -DDMPR_CUPS_SERVERBIN=... -DDMPR_CUPS_DATADIR=...).
include(GNUInstallDirs)

# dmpr_cups_config(VARIABLE OPTION FALLBACK DOC): VARIABLE is a cache path
# that cups-config OPTION reports, or FALLBACK when there is no cups-config.
function(dmpr_cups_config variable option fallback doc)
  if(DEFINED CACHE{${variable}})
    return()
  endif()
  set(value ${fallback})
  find_program(DMPR_CUPS_CONFIG cups-config DOC "The CUPS configuration reporter")
  if(DMPR_CUPS_CONFIG)
    execute_process(COMMAND ${DMPR_CUPS_CONFIG} ${option}
      OUTPUT_VARIABLE reported OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(NOT failed AND reported)
      set(value ${reported})
    endif()
  endif()
  set(${variable} "${value}" CACHE PATH "${doc}")
endfunction()

dmpr_cups_config(DMPR_CUPS_SERVERBIN --serverbin /usr/lib/cups
  "CUPS program folder (the filter goes into its filter/ folder)")
dmpr_cups_config(DMPR_CUPS_DATADIR --datadir /usr/share/cups
  "CUPS data folder (the printer descriptions go into its model/ folder)")

# The driver lister reports a description by its path below model/, so the
# queues name ours rastertodmpr/dmpr24.ppd and so on.
set(DMPR_FILTER_INSTALL_DIR ${DMPR_CUPS_SERVERBIN}/filter)
set(DMPR_PPD_INSTALL_DIR ${DMPR_CUPS_DATADIR}/model/rastertodmpr)

# cupsd runs only filters that nobody but root may change: 755, and the
# installing user (root) owns them.
install(TARGETS rastertodmpr RUNTIME DESTINATION ${DMPR_FILTER_INSTALL_DIR})
install(FILES ${DMPR_PPD_FILES} DESTINATION ${DMPR_PPD_INSTALL_DIR})
include(Compress)
dmpr_install_man_page(man/rastertodmpr.8)

# Every Debian package carries these two in /usr/share/doc/<package>/; the
# changelog is in Debian's format, compressed (a native package's
# changelog.gz).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
dmpr_install_compressed(packaging/changelog ${CMAKE_INSTALL_DOCDIR})
