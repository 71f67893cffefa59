# The core's units, from the top of the source: the main build makes its
# library of them, and the fuzzers' clang project, which builds the core with
# its own instrumentation, compiles them into its fuzzer. The AVX2 ones are
# built for AVX2 and the AVX-512 VBMI ones for AVX-512 F, BW and VBMI, on x86
# alone (VARNEL_X86), and run only where the processor has them.
set(VARNEL_REDUCE_SOURCES
  reduce/bands.cpp
  reduce/code_frames.cpp
  reduce/code_hold_kernels.cpp
  reduce/context.cpp
  reduce/count_kernels.cpp
  reduce/heap.cpp
  reduce/history.cpp
  reduce/hold_kernels.cpp
  reduce/kernel_table.cpp
  reduce/reduce_channel.cpp
  reduce/reduce_frame.cpp
  reduce/remap.cpp
  reduce/settings.cpp
  reduce/time_axis.cpp)
set(VARNEL_REDUCE_AVX2_SOURCES reduce/hold_kernels_avx2.cpp)
set(VARNEL_REDUCE_AVX512_VBMI_SOURCES reduce/code_hold_kernels_avx512_vbmi.cpp)

set(VARNEL_X86 OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x86|i[3-6]86)$")
  set(VARNEL_X86 ON)
endif()
