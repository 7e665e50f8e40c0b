# The alignment page end to end: "Print Test Page" on a printer's web page,
# the job waited for over IPP, its stream drawn by the preview's printer
# model and checked: ruler ticks on their dots, moved by the print offset,
# and the whole page as drawn.
add_executable(dmpr-app-align-check ${CMAKE_CURRENT_SOURCE_DIR}/align_check.cpp)
target_link_libraries(dmpr-app-align-check PRIVATE dmpr_preview_core dmpr_app_alignment dmpr_app_settings)
dmpr_warnings(dmpr-app-align-check)

find_program(DMPR_IPPTOOL ipptool REQUIRED DOC "The IPP test client (Debian package cups-ipp-utils)")
find_program(DMPR_CURL curl REQUIRED DOC "For the printer's web page (Debian package curl)")

add_test(NAME app_align
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/align_test.sh
    --app $<TARGET_FILE:dmpr-app> --ipptool ${DMPR_IPPTOOL} --curl ${DMPR_CURL}
    --check $<TARGET_FILE:dmpr-app-align-check> --work ${CMAKE_CURRENT_BINARY_DIR}/align)
set_tests_properties(app_align PROPERTIES TIMEOUT 300 LABELS app)
