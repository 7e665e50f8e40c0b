# Printers on serial ports: the device URI's settings and the port checks
# (GoogleTest, with real pseudo-terminals), and the app printing to a
# pseudo-terminal that stands in for a serial printer.
dmpr_test(serial_port_test ${CMAKE_CURRENT_SOURCE_DIR}/serial_port_test.cpp)
target_link_libraries(serial_port_test PRIVATE dmpr_app_serial)

add_executable(serial_pty_printer ${CMAKE_CURRENT_SOURCE_DIR}/serial_pty_printer.cpp)
dmpr_warnings(serial_pty_printer)

add_test(NAME app_serial
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/serial_test.sh
    --app $<TARGET_FILE:dmpr-app> --printer $<TARGET_FILE:serial_pty_printer>
    --page ${CMAKE_CURRENT_SOURCE_DIR}/serial_boxes.ps --work ${CMAKE_CURRENT_BINARY_DIR}/serial)
set_tests_properties(app_serial PROPERTIES TIMEOUT 300)
