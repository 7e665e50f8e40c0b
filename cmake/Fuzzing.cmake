# DMPR_FUZZ=ON adds the libFuzzer targets of fuzz/ (clang only): the whole
# job, the printer options and the preview's stream parser, each built with
# AddressSanitizer and UndefinedBehaviorSanitizer over its own instrumented
# copy of the code it fuzzes, plus the seed generator. The rest of the build
# is untouched. fuzz/run.sh configures, builds and runs them.
option(DMPR_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(DMPR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "DMPR_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  if(NOT BUILD_TESTING)
    message(FATAL_ERROR "DMPR_FUZZ needs BUILD_TESTING: the seeds and printers come from the test helpers")
  endif()

  # The sanitizers every fuzz target runs under; any finding stops the run.
  set(DMPR_FUZZ_SANITIZERS address,undefined)

  # Builds target's code with coverage for the fuzzer and the sanitizers.
  function(dmpr_fuzz_instrument target)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,${DMPR_FUZZ_SANITIZERS}
      -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
    target_link_options(${target} PUBLIC -fsanitize=${DMPR_FUZZ_SANITIZERS})
  endfunction()

  # A static library of the same sources as library, instrumented.
  function(dmpr_fuzz_copy copy library)
    get_target_property(sources ${library} SOURCES)
    get_target_property(source_dir ${library} SOURCE_DIR)
    list(TRANSFORM sources PREPEND ${source_dir}/ REGEX "^[^/]")
    add_library(${copy} STATIC ${sources})
    target_include_directories(${copy} PUBLIC $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
    dmpr_fuzz_instrument(${copy})
    dmpr_warnings(${copy})
  endfunction()

  # A fuzz target: libFuzzer's main, the sanitizers, the given sources.
  function(dmpr_fuzz_target name)
    add_executable(${name} ${ARGN})
    dmpr_fuzz_instrument(${name})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    dmpr_warnings(${name})
  endfunction()

  add_subdirectory(fuzz)
endif()
