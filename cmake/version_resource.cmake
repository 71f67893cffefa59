# Gives a Windows module the version resource of its folder's version.rc.in,
# with the project's version as the resource's four numbers ("0.05" as
# 0,5,0,0) in @VARNEL_VERSION_NUMBERS@. The folder enables RC itself: CMake
# takes languages at file scope only.
function(varnel_version_resource target)
  math(EXPR minor "${PROJECT_VERSION_MINOR} + 0")
  set(VARNEL_VERSION_NUMBERS "${PROJECT_VERSION_MAJOR},${minor},0,0")
  configure_file(version.rc.in version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/version.rc)
endfunction()
