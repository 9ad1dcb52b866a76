# The DOS program's toolchain: the Debian compiler in its 16-bit mode (-m16), freestanding,
# with no system headers or libraries. DISKTWIN_DOS_COMPILER chooses gcc (the default: its
# image is the smaller) or clang.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DISKTWIN_DOS_COMPILER)

if(NOT DISKTWIN_DOS_COMPILER)
  set(DISKTWIN_DOS_COMPILER gcc)
endif()
if(DISKTWIN_DOS_COMPILER STREQUAL "clang")
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_ASM_COMPILER clang)
else()
  set(CMAKE_CXX_COMPILER g++)
  set(CMAKE_ASM_COMPILER gcc)
endif()
