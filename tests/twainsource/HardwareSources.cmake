# The data source's own files that the white-box test programs and the
# benchmarks compile in (the module exports only its entry points, so they
# cannot link it): everything in twainsource/src but the module's entry and
# its application object, which each program replaces with its own.
file(GLOB twainsource_hardware_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/twainsource/src/*.cpp
     ${CMAKE_SOURCE_DIR}/twainsource/src/live/*.cpp)
list(REMOVE_ITEM twainsource_hardware_sources ${CMAKE_SOURCE_DIR}/twainsource/src/DSEntry.cpp
     ${CMAKE_SOURCE_DIR}/twainsource/src/KovixApp.cpp)
