# Format-specific settings of the plug-in targets and their installation.

if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    include (plugin/lv2/Lv2.cmake)
endif()

if (TARGET Ostrel_Standalone)
    # Our own application class reports a missing audio device and quits cleanly on SIGTERM.
    target_sources (Ostrel_Standalone PRIVATE plugin/StandaloneApp.cpp)
    ostrel_enable_warnings (plugin/StandaloneApp.cpp)
    target_compile_definitions (Ostrel_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
endif()

# The bundle folders, for the tests and the install rules.
if (APPLE)
    set (OSTREL_VST3_BUNDLE_DIR "$<TARGET_BUNDLE_DIR:Ostrel_VST3>")
else()
    set (OSTREL_VST3_BUNDLE_DIR "$<TARGET_FILE_DIR:Ostrel_VST3>/../..")
endif()

# `cmake --install build --prefix P` puts the bundles where hosts look for them below P.
# Hosts load the plug-ins' shared objects; nothing in a bundle is executed, so nothing in it is
# executable. (The Standalone program and the renderer are installed by OstrelPackage.cmake.)
set (_bundle_permissions FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install (DIRECTORY "${OSTREL_VST3_BUNDLE_DIR}/" DESTINATION lib/vst3/Ostrel.vst3 ${_bundle_permissions})

if (TARGET Ostrel_LV2)
    install (DIRECTORY "${OSTREL_LV2_BUNDLE_DIR}/" DESTINATION lib/lv2/Ostrel.lv2 ${_bundle_permissions})
endif()

if (TARGET Ostrel_AU)
    install (DIRECTORY "$<TARGET_BUNDLE_DIR:Ostrel_AU>" DESTINATION Library/Audio/Plug-Ins/Components
        USE_SOURCE_PERMISSIONS)
endif()
