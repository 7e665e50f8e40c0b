# A Debian package of everything the install rules put in place:
#   cpack -G DEB            (in the build folder)
# The filter and descriptions go to CUPS's own folders (absolute paths, see
# Install.cmake), dmpr-app's systemd unit to systemd's (app/CMakeLists.txt),
# the rest under /usr; CPack stages them with DESTDIR so that making the
# package never writes into the system. The unit comes disabled:
# systemctl enable --now dmpr-app starts the server.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rastertodmpr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CUPS filter and printer application for dot-matrix printers")
# One line of the package's description is at most 79 characters (CPack
# puts a blank in front of each), so that it fits a terminal.
set(CPACK_PACKAGE_DESCRIPTION
"rastertodmpr turns CUPS raster pages into the escape-sequence stream of
serial-impact dot-matrix printers, in 8-, 24- and 48-dot bit-image modes,
for invoices on continuous forms, multi-part forms and labels. The package
holds the filter, printer descriptions for generic 9-pin, 24-pin and 48-dot
printers, dmpr-preview, which renders a printer stream as PNG pages, and
dmpr-app, a printer application on PAPPL: an IPP Everywhere printer for
the same printers that needs no printer description, with a systemd unit
that serves it on localhost.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The maintainer needs a mail address; packaging/changelog names the same.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "rastertodmpr developers <rastertodmpr@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
# The filter needs the scheduler and Ghostscript's raster filter in front of
# it. Library dependencies, with their versions, come from dpkg-shlibdeps
# (package dpkg-dev) when it is there, else the plain list; dmpr-app needs
# PAPPL's library.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "cups-daemon, cups-filters, ghostscript")
find_program(DMPR_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DMPR_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libc6, libcups2, libgcc-s1, libpappl1, libpng16-16, libstdc++6")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client")

include(CPack)
