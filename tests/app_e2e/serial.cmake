# Printers on serial ports: the device URI's settings and the port checks
# (GoogleTest, with real pseudo-terminals), and the app printing to a
# pseudo-terminal that stands in for a serial printer.
dmpr_test(serial_port_test ${CMAKE_CURRENT_SOURCE_DIR}/serial_port_test.cpp)
target_link_libraries(serial_port_test PRIVATE dmpr_app_serial)
