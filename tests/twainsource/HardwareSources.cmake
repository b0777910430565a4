# The data source's own files that the white-box test programs and the
# benchmarks link (the module exports only its entry points, so they cannot
# link the module): everything in twainsource/src but the module's entry and
# its application object, which each program replaces with its own. They are
# compiled once, as twainsource_objects and twainsource_controls
# (twainsource/CMakeLists.txt), with the module's own flags; a program adds
# them with
#   target_sources(<program> PRIVATE ${twainsource_hardware_sources})
#   target_link_libraries(<program> PRIVATE PixCore)
# (the capture's conversion runs in PixCore's vector copies).
set(twainsource_hardware_sources $<TARGET_OBJECTS:twainsource_objects> $<TARGET_OBJECTS:twainsource_controls>)
