# The data source files the live test programs compile in.
set(live_sources
    ${CMAKE_SOURCE_DIR}/twainsource/src/CameraApi.cpp ${CMAKE_SOURCE_DIR}/twainsource/src/Hardware.cpp
    ${CMAKE_SOURCE_DIR}/twainsource/src/HardwareCallbacks.cpp ${CMAKE_SOURCE_DIR}/twainsource/src/HardwareGlobals.cpp
    ${CMAKE_SOURCE_DIR}/twainsource/src/HardwareLive.cpp ${CMAKE_SOURCE_DIR}/twainsource/src/FocusMeasure.cpp
    ${CMAKE_SOURCE_DIR}/twainsource/src/HardwareCapChanged.cpp ${CMAKE_SOURCE_DIR}/twainsource/src/LiveStandIns.cpp
    ${CMAKE_SOURCE_DIR}/twainsource/src/ApiErrorText.cpp
    ${CMAKE_SOURCE_DIR}/twainsource/src/KovixCaps.cpp ${CMAKE_SOURCE_DIR}/twainsource/src/KovixTwain.cpp
    ${CMAKE_SOURCE_DIR}/twainsource/src/SourceResources.cpp
    ${CMAKE_SOURCE_DIR}/twainsource/src/ModeDefinitions.cpp
    ${CMAKE_SOURCE_DIR}/twainsource/src/XmlNodeHolder.cpp
    ${CMAKE_SOURCE_DIR}/twainsource/src/DefaultDefinitions.cpp
    ${CMAKE_SOURCE_DIR}/twainsource/src/LanguageTables.cpp)
set(live_includes ${CMAKE_SOURCE_DIR}/twainsource/src ${CMAKE_SOURCE_DIR}/kbxml/include
    ${CMAKE_SOURCE_DIR}/twainsource/include ${CMAKE_SOURCE_DIR}/ucxcam/include
    ${CMAKE_SOURCE_DIR}/tests/twainsource/hardware)

