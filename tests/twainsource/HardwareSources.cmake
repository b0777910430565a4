# The data source's own files that the white-box test programs and the
# benchmarks link (the module exports only its entry points, so they cannot
# link the module): everything in twainsource/src but the module's entry and
# its application object, which each program replaces with its own. They are
# compiled once, as twainsource_objects, twainsource_controls and the small
# object libraries beside them (twainsource/CMakeLists.txt), with the
# module's own flags; a program adds them with
#   target_sources(<program> PRIVATE ${twainsource_hardware_sources})
#   target_link_libraries(<program> PRIVATE PixCore)
# (the capture's conversion runs in PixCore's vector copies). The live
# window's controls with the module's resource description stand alone:
#   target_sources(<program> PRIVATE ${twainsource_control_objects})
set(twainsource_control_objects $<TARGET_OBJECTS:twainsource_controls> $<TARGET_OBJECTS:twainsource_resource_table>)
set(twainsource_hardware_sources $<TARGET_OBJECTS:twainsource_objects> ${twainsource_control_objects}
    $<TARGET_OBJECTS:twainsource_language> $<TARGET_OBJECTS:twainsource_conversion>)
