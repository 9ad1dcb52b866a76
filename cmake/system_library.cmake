# The program's own parts as the library disktwin_system, alike in every build that runs them on
# the emulated PC (Linux, Windows, the web page): freestanding-friendly, no exceptions or RTTI.
#   add_disktwin_system_library(TOP)      TOP: the top of the source tree
function(add_disktwin_system_library top)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${top}/src/shell/*.cpp ${top}/src/screen/*.cpp ${top}/src/menu/*.cpp ${top}/src/backup/*.cpp
    ${top}/src/disk/*.cpp ${top}/src/video/*.cpp)
  add_library(disktwin_system STATIC ${sources})
  target_include_directories(disktwin_system PUBLIC ${top}/src)
  target_compile_options(disktwin_system PRIVATE -fno-exceptions -fno-rtti)
endfunction()
