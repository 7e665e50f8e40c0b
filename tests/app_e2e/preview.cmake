# The Preview page: kept job streams, their PNGs against the printed
# raster, refused queries, and what is dropped when.
add_executable(preview_check ${CMAKE_CURRENT_SOURCE_DIR}/preview_check.cpp)
target_link_libraries(preview_check PRIVATE Cups::Cups PNG::PNG)
dmpr_warnings(preview_check)

add_test(NAME app_preview
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/preview_test.sh
    --app $<TARGET_FILE:dmpr-app> --check $<TARGET_FILE:preview_check>
    --work ${CMAKE_CURRENT_BINARY_DIR}/preview)
set_tests_properties(app_preview PROPERTIES TIMEOUT 300 LABELS app)
