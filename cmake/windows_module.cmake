# varnel_windows_module(TARGET FILE name DESCRIPTION text) makes TARGET the
# Windows module FILE (say tarvix.auf) at the top of the build folder, where
# a user of the build looks for it, with a version resource that describes it
# as DESCRIPTION and gives the project's version as its four numbers ("0.05"
# as 0,5,0,0). The build enables RC at the top: CMake takes languages at
# file scope only.
function(varnel_windows_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILE;DESCRIPTION" "")
  math(EXPR minor "${PROJECT_VERSION_MINOR} + 0")
  set(VARNEL_VERSION_NUMBERS "${PROJECT_VERSION_MAJOR},${minor},0,0")
  set(VARNEL_MODULE_FILE "${arg_FILE}")
  set(VARNEL_MODULE_DESCRIPTION "${arg_DESCRIPTION}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/version.rc)

  string(REGEX MATCH "^[^.]*" name "${arg_FILE}")
  string(REGEX MATCH "[.].*$" suffix "${arg_FILE}")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} PREFIX "" SUFFIX ${suffix}
                                             LINKER_LANGUAGE CXX
                                             LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  # The host provides no C++ runtime: link it in, so that the module needs
  # only what every Windows has (KERNEL32.dll and msvcrt.dll). No time stamp
  # in the headers, so that the same sources give the same file.
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++ -s
                      -Wl,--no-insert-timestamp)
endfunction()
