# The app's fault tests: hostile jobs, cancellation, failing printers, two
# printers at once, a restart, and the hostile jobs under valgrind. Each test
# is a shell script starting a server of its own (app_harness.sh) in a work
# folder of its own in the build tree.

# The tests' own programs (never installed): exact gray pages and their
# reduced references, a stream's commands one a line, a client that
# cancels a job in the middle of a slow upload, and one that makes two
# printers print at once.
add_executable(dmpr-faults-pages ${CMAKE_CURRENT_SOURCE_DIR}/faults_pages.cpp)
target_link_libraries(dmpr-faults-pages PRIVATE Cups::Cups)
dmpr_warnings(dmpr-faults-pages)

add_executable(dmpr-faults-items ${CMAKE_CURRENT_SOURCE_DIR}/faults_items.cpp)
target_link_libraries(dmpr-faults-items PRIVATE dmpr_preview_core)
dmpr_warnings(dmpr-faults-items)

add_library(dmpr_faults_ipp STATIC ${CMAKE_CURRENT_SOURCE_DIR}/faults_ipp.cpp)
target_link_libraries(dmpr_faults_ipp PUBLIC Cups::Cups)
dmpr_warnings(dmpr_faults_ipp)

add_executable(dmpr-faults-cancel ${CMAKE_CURRENT_SOURCE_DIR}/faults_cancel_client.cpp)
target_link_libraries(dmpr-faults-cancel PRIVATE dmpr_faults_ipp)
dmpr_warnings(dmpr-faults-cancel)

add_executable(dmpr-faults-together ${CMAKE_CURRENT_SOURCE_DIR}/faults_together_client.cpp)
target_link_libraries(dmpr-faults-together PRIVATE dmpr_faults_ipp)
dmpr_warnings(dmpr-faults-together)

find_program(DMPR_IPPTOOL ipptool REQUIRED DOC "The IPP test client (Debian package cups-ipp-utils)")
find_program(DMPR_GHOSTSCRIPT gs REQUIRED DOC "Ghostscript, which writes the tests' PWG rasters")

# faults_test(NAME SCRIPT [TIMEOUT seconds] [LABELS ...] [ARGS ...]): one
# fault test script, with the paths it needs and a work folder of its own.
function(faults_test name script)
  cmake_parse_arguments(FAULTS "" "TIMEOUT" "LABELS;ARGS" ${ARGN})
  set(labels app_e2e faults ${FAULTS_LABELS})
  add_test(NAME ${name}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/${script}
      --app $<TARGET_FILE:dmpr-app>
      --work ${CMAKE_CURRENT_BINARY_DIR}/${name}
      --tools ${CMAKE_CURRENT_BINARY_DIR}
      --preview $<TARGET_FILE:dmpr-preview>
      --raster-check $<TARGET_FILE:dmpr-raster-check>
      --ipptool ${DMPR_IPPTOOL}
      --gs ${DMPR_GHOSTSCRIPT}
      ${FAULTS_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${FAULTS_TIMEOUT} LABELS "${labels}")
endfunction()

faults_test(app_faults_hostile faults_hostile_test.sh TIMEOUT 300)

# The hostile set again with the server under valgrind's memcheck: slow, so
# it carries the label "valgrind" (ctest -L valgrind, or -LE valgrind to
# leave it out). Not in the sanitizer builds: valgrind cannot run a program
# built with a sanitizer.
if(NOT DMPR_SANITIZE AND NOT DMPR_TSAN)
  find_program(DMPR_VALGRIND valgrind REQUIRED DOC "valgrind, for the app's memory check")
  faults_test(app_faults_hostile_valgrind faults_hostile_test.sh TIMEOUT 1800 LABELS valgrind
    ARGS --valgrind ${DMPR_VALGRIND})
endif()

faults_test(app_faults_cancel faults_cancel_test.sh TIMEOUT 300)
faults_test(app_faults_device faults_device_test.sh TIMEOUT 300)
faults_test(app_faults_together faults_together_test.sh TIMEOUT 300)
faults_test(app_faults_restart faults_restart_test.sh TIMEOUT 300)
