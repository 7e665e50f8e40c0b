# The app's printing tests: what each driver advertises, jobs at every
# resolution and on several forms checked dot for dot, byte equality with
# the filter, and print offsets. Each script runs one server of its own
# with many jobs in it.

# Exact synthetic 8-bit gray rasters, and the check of a stream against
# an 8-bit gray raster (thresholded and reduced by the tests' own
# reference, then the dot checker).
add_executable(dmpr-app-make-raster ${CMAKE_CURRENT_SOURCE_DIR}/print_make_raster.cpp)
target_link_libraries(dmpr-app-make-raster PRIVATE Cups::Cups)
dmpr_warnings(dmpr-app-make-raster)

add_executable(dmpr-app-gray-check
  ${CMAKE_CURRENT_SOURCE_DIR}/print_gray_check.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/print_gray_pages.cpp)
target_link_libraries(dmpr-app-gray-check PRIVATE dmpr_dot_check Cups::Cups)
dmpr_warnings(dmpr-app-gray-check)

find_program(DMPR_IPPTOOL ipptool REQUIRED DOC "The IPP test client (Debian package cups-ipp-utils)")
find_program(DMPR_GS gs REQUIRED DOC "Ghostscript, for PWG rasters of the sample (Debian package ghostscript)")

# The programs and files every printing test is given.
set(dmpr_print_arguments
  --app $<TARGET_FILE:dmpr-app>
  --ipptool ${DMPR_IPPTOOL}
  --gs ${DMPR_GS}
  --make-raster $<TARGET_FILE:dmpr-app-make-raster>
  --gray-check $<TARGET_FILE:dmpr-app-gray-check>
  --preview $<TARGET_FILE:dmpr-preview>
  --filter $<TARGET_FILE:rastertodmpr>
  --ppd-dir ${CMAKE_BINARY_DIR}/ppd
  --sample ${PROJECT_SOURCE_DIR}/samples/invoice.ps)

# dmpr_print_test(NAME SCRIPT TIMEOUT): one printing test script, in a work
# folder of its own in the build tree.
function(dmpr_print_test name script timeout)
  add_test(NAME ${name}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/${script} ${dmpr_print_arguments}
      --work ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} LABELS app)
endfunction()

dmpr_print_test(app_print_attributes print_attributes.sh 120)
dmpr_print_test(app_print_jobs print_jobs.sh 600)
dmpr_print_test(app_print_filter_bytes print_filter_bytes.sh 600)
dmpr_print_test(app_print_offsets print_offsets.sh 600)
