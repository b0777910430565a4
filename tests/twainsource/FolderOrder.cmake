# cmake -DSOURCE=<twainsource/src> -P FolderOrder.cmake
# The data source's floors, from the bottom (docs/ARCHITECTURE.md), each with
# the floors its files may include besides the libraries:
#   model/           the records and ports both sides speak
#   hardware/parts/  the hardware object's parts, built with the model's
#                    records and a port, never with the owner
#   hardware/        the owner of the parts
#   live/            the live window: the model only, through its ports
#   source/          the device source, above everything
# Every file stands in a floor, and every header it includes is named by its
# floor ("hardware/parts/HardwareLive.h"). PixCore's internal headers
# ("core/Vektorpfad.h") are read by .cpp files only, so that no header of
# the data source needs PixCore's root. Prints every include that reaches
# where its floor may not and fails when there is one.
set(floors model hardware/parts hardware live source)
set(allowed_model model)
set(allowed_hardware/parts model hardware/parts)
set(allowed_hardware model hardware/parts hardware)
set(allowed_live model live)
set(allowed_source model hardware/parts hardware live source)
set(libraries base classlib com common core kbxml tracex twain twainsource ucxcam ui registry resources)

file(GLOB stray LIST_DIRECTORIES false RELATIVE ${SOURCE} ${SOURCE}/*)
if(stray)
  message(FATAL_ERROR "files in no floor: ${stray}")
endif()
file(GLOB_RECURSE all RELATIVE ${SOURCE} ${SOURCE}/*.h ${SOURCE}/*.cpp)
set(upward 0)
foreach(file ${all})
  # The file's floor: the longest floor its folder starts with.
  get_filename_component(folder ${file} DIRECTORY)
  set(floor)
  foreach(f ${floors})
    if(folder STREQUAL f)
      set(floor ${f})
    endif()
  endforeach()
  if(NOT floor)
    message("${file}: in the folder ${folder}/, which is no floor")
    math(EXPR upward "${upward} + 1")
    continue()
  endif()
  file(STRINGS ${SOURCE}/${file} lines REGEX "^#include \"")
  foreach(line ${lines})
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
    get_filename_component(target ${included} DIRECTORY)
    if(target STREQUAL "")
      message("${file}: ${line} names no floor")
      math(EXPR upward "${upward} + 1")
      continue()
    endif()
    string(REGEX REPLACE "/.*" "" top "${target}")
    list(FIND libraries ${top} library)
    list(FIND floors ${target} isFloor)
    if(top STREQUAL "core" AND NOT file MATCHES "\\.cpp$")
      message("${file}: ${line} reads PixCore's internal headers from a header")
      math(EXPR upward "${upward} + 1")
      continue()
    endif()
    if(library GREATER -1 AND isFloor EQUAL -1)
      continue()
    endif()
    list(FIND allowed_${floor} ${target} allowed)
    if(allowed EQUAL -1)
      message("${file}: ${line} reaches from ${floor}/ into ${target}/")
      math(EXPR upward "${upward} + 1")
    endif()
  endforeach()
endforeach()
if(upward GREATER 0)
  message(FATAL_ERROR "${upward} includes reach where their floor may not")
endif()
message("every include of the data source's floors stays at its floor or below")
