# The one version of DISKTWIN: the main build's project(disktwin VERSION ...), handed to the
# builds of its own (DOS, Windows, the web page) as -DDISKTWIN_VERSION=... . Every build's code
# sees it as the string DISKTWIN_VERSION: the title page and window title (src/shell), the
# host's --version.
if(NOT DISKTWIN_VERSION)
  message(FATAL_ERROR "DISKTWIN_VERSION is not set: this build is made by the main build "
                      "(the CMakeLists.txt at the top of the source tree), which gives it")
endif()
add_compile_definitions(DISKTWIN_VERSION="${DISKTWIN_VERSION}")
