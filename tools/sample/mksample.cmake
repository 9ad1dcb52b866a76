# The target mksample: the sample diagnostic diskette. Its boot sector and DIAG.SYS are
# assembled with nasm at build time and built into the tool together with the sample's text
# files, so the tool runs from anywhere. Included by the build of each host system, with
# SAMPLE_BINARY naming the folder for what is made on the way and SAMPLE_HOST_SYSTEM the
# system's host_system.cpp (arguments and file names in UTF-8).
find_program(NASM_EXECUTABLE nasm REQUIRED)
set(SAMPLE_SOURCE ${CMAKE_CURRENT_LIST_DIR})
file(MAKE_DIRECTORY ${SAMPLE_BINARY})

foreach(program boot diag)
  add_custom_command(OUTPUT ${SAMPLE_BINARY}/${program}.bin
    COMMAND ${NASM_EXECUTABLE} -f bin -w+all -o ${SAMPLE_BINARY}/${program}.bin
            ${SAMPLE_SOURCE}/${program}.asm
    DEPENDS ${SAMPLE_SOURCE}/${program}.asm
    COMMENT "Assembling ${program}.asm")
endforeach()

set(SAMPLE_EMBEDDED
  bootSector=${SAMPLE_BINARY}/boot.bin
  diagnostic=${SAMPLE_BINARY}/diag.bin
  definitionFile=${SAMPLE_SOURCE}/files/DISKTWIN.DFN
  readmeFile=${SAMPLE_SOURCE}/files/README.TXT
  notesFile=${SAMPLE_SOURCE}/files/NOTES.TXT
  emptyFile=${SAMPLE_SOURCE}/files/EMPTY.DAT)
set(embedded_paths ${SAMPLE_EMBEDDED})
list(TRANSFORM embedded_paths REPLACE "^[^=]*=" "")
string(REPLACE ";" "\\;" embedded_arg "${SAMPLE_EMBEDDED}")
add_custom_command(OUTPUT ${SAMPLE_BINARY}/sample_files.cpp
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${SAMPLE_BINARY}/sample_files.cpp -DNAMESPACE=sample
          "-DFILES=${embedded_arg}" -P ${SAMPLE_SOURCE}/embed.cmake
  DEPENDS ${embedded_paths} ${SAMPLE_SOURCE}/embed.cmake
  COMMENT "Embedding the sample diskette's files")

add_executable(mksample ${SAMPLE_SOURCE}/mksample.cpp ${SAMPLE_BINARY}/sample_files.cpp
               ${SAMPLE_HOST_SYSTEM})
target_include_directories(mksample PRIVATE ${SAMPLE_SOURCE}/../../src)
