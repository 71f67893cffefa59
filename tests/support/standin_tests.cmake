# What the Windows host stand-ins' tests share, for the native build.

# The native twin of a Windows stand-in: the same source with the adapter
# linked in whole, and any further LIBRARIES. The entry points are found by
# name in the program itself, as the host finds them in the module: they must
# be linked in and visible.
function(varnel_native_standin name source adapter)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${adapter}>" ${ARGN}
                        ${CMAKE_DL_LIBS})
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
endfunction()

# The tests of a Windows module that run none of its calls:
#   ARCH.module_interface  the MODULE's headers, as the TOOLS (the cross
#                          binutils' prefix) read them, are of the MACHINE, with
#                          the IMPORTS and EXPORTS alone, and its version
#                          resource gives the project's version;
#   ARCH.wine_prefix       makes the Wine prefix PREFIX and starts the STANDIN
#                          in it: the fixture wine_ARCH, which the tests that
#                          run the stand-in require.
function(varnel_module_tests arch)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MODULE;STANDIN;PREFIX;TOOLS;MACHINE"
                        "IMPORTS;EXPORTS")
  set(support ${PROJECT_SOURCE_DIR}/tests/support)
  list(JOIN arg_IMPORTS " " imports)
  list(JOIN arg_EXPORTS " " exports)
  add_test(NAME ${arch}.module_interface
           COMMAND bash ${support}/check_module.sh ${arg_TOOLS}-objdump ${arg_TOOLS}-strings
                   ${arg_MODULE} ${PROJECT_VERSION} ${arg_MACHINE} "${imports}" "${exports}")
  add_test(NAME ${arch}.wine_prefix
           COMMAND bash ${support}/prepare_wine.sh ${arch} ${arg_PREFIX} ${arg_STANDIN} ${arg_MODULE})
  set_tests_properties(${arch}.wine_prefix PROPERTIES FIXTURES_SETUP wine_${arch})
endfunction()
