# The data source files the live test programs compile in.
include(${CMAKE_SOURCE_DIR}/tests/twainsource/HardwareSources.cmake)
set(live_sources ${twainsource_hardware_sources})
set(live_includes ${CMAKE_SOURCE_DIR}/twainsource/src ${twainsource_floor_includes} ${CMAKE_SOURCE_DIR}/kbxml/include
    ${CMAKE_SOURCE_DIR}/twainsource/include ${CMAKE_SOURCE_DIR}/ucxcam/include
    ${CMAKE_SOURCE_DIR}/tests/twainsource/hardware)
