# Prints the size of DISKTWIN.COM and how much of its 64 KB segment the program uses.
file(SIZE ${COM} size)
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols)
foreach(name __bss_end __stack_bottom __stack_top __far_start __far_end)
  string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] ${name}\n" found "${symbols}")
  math(EXPR ${name} "0x${CMAKE_MATCH_1}")
endforeach()
math(EXPR stack "${__stack_top} - ${__stack_bottom}")
math(EXPR free "65536 - ${__stack_top}")
math(EXPR far "${__far_end} - ${__far_start}")
message("DISKTWIN.COM: ${size} bytes; with its zeroed data and a ${stack}-byte stack it uses "
        "${__stack_top} of the 65536 bytes of its segment (${free} free), and takes ${far} "
        "bytes more from DOS for its far buffers")
