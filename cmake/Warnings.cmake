# Warnings for the project's own targets. DMPR_WERROR (on in CI) turns them
# into errors.
option(DMPR_WERROR "Treat warnings as errors" OFF)

function(dmpr_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra
    # The PPD functions are marked deprecated in the CUPS headers; they are
    # still the only way a raster filter reads its printer's PPD.
    -Wno-deprecated-declarations)
  if(DMPR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
