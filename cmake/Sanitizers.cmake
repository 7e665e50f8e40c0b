# DMPR_SANITIZE=ON builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer; any finding aborts the process.
option(DMPR_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(DMPR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# DMPR_TSAN=ON builds everything with ThreadSanitizer, for the tests that run
# code in several threads at once (CTest label "threads"). A data race it
# sees is reported and the process exits with status 66; with
# TSAN_OPTIONS=halt_on_error=1 it exits at the first report.
# ThreadSanitizer cannot share a process with AddressSanitizer, so it needs a
# build tree of its own.
option(DMPR_TSAN "Build with ThreadSanitizer" OFF)

if(DMPR_TSAN)
  if(DMPR_SANITIZE)
    message(FATAL_ERROR "DMPR_TSAN and DMPR_SANITIZE cannot be combined: ThreadSanitizer does not run "
      "together with AddressSanitizer; configure a separate build tree for each")
  endif()
  if(DMPR_FUZZ)
    message(FATAL_ERROR "DMPR_TSAN and DMPR_FUZZ cannot be combined: the fuzz targets are built with "
      "AddressSanitizer; configure a separate build tree for each")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
