# PDF and PostScript straight to the app, through Ghostscript.
add_test(NAME app_documents
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/documents_test.sh
    --app $<TARGET_FILE:dmpr-app> --preview $<TARGET_FILE:dmpr-preview>
    --sample ${PROJECT_SOURCE_DIR}/samples/invoice.ps --work ${CMAKE_CURRENT_BINARY_DIR}/documents)
set_tests_properties(app_documents PROPERTIES TIMEOUT 300)
