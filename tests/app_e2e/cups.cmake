# dmpr-app behind ordinary CUPS queues: a private scheduler on loopback with
# IPP Everywhere queues on the app's printers, the documents' dots checked
# against what CUPS sent, and the app refusing a device a queue drives.

# The dots the printer should print from a gray raster (the test's own
# reading of the app's threshold and reduction), for dmpr-raster-check.
add_executable(dmpr-app-cups-dots ${CMAKE_CURRENT_SOURCE_DIR}/cups_gray_dots.cpp)
target_link_libraries(dmpr-app-cups-dots PRIVATE Cups::Cups)
dmpr_warnings(dmpr-app-cups-dots)

add_test(NAME app_cups
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cups_test.sh
    --app $<TARGET_FILE:dmpr-app> --preview $<TARGET_FILE:dmpr-preview>
    --dots $<TARGET_FILE:dmpr-app-cups-dots> --raster-check $<TARGET_FILE:dmpr-raster-check>
    --sample ${PROJECT_SOURCE_DIR}/samples/invoice.ps --work ${CMAKE_CURRENT_BINARY_DIR}/cups)
set_tests_properties(app_cups PROPERTIES TIMEOUT 300)
