# PDF and PostScript straight to the app, through Ghostscript.
add_test(NAME app_documents
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/documents_test.sh
    --app $<TARGET_FILE:dmpr-app> --preview $<TARGET_FILE:dmpr-preview>
    --sample ${PROJECT_SOURCE_DIR}/samples/invoice.ps --work ${CMAKE_CURRENT_BINARY_DIR}/documents)
set_tests_properties(app_documents PROPERTIES TIMEOUT 300 LABELS app)

# The sub-commands without DNS-SD, the web pages, the Add Printer page's
# checks, Identify-Printer.
add_test(NAME app_printer
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/printer_test.sh
    --app $<TARGET_FILE:dmpr-app> --work ${CMAKE_CURRENT_BINARY_DIR}/printer)
set_tests_properties(app_printer PROPERTIES TIMEOUT 120 LABELS app)
