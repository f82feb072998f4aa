# The LV2 plug-in (Linux): our own entry around the shared code, in the bundle
# Ostrel_artefacts/<config>/LV2/Ostrel.lv2 as libOstrel.so, with its description written at build
# time from the parameter table and the factory presets.

set (_lv2_sources
    plugin/lv2/Lv2Entry.cpp
    plugin/lv2/Lv2Instance.cpp
    plugin/lv2/Lv2MessageLoop.cpp
    plugin/lv2/Lv2Ui.cpp)

add_library (Ostrel_LV2 MODULE ${_lv2_sources})
ostrel_enable_warnings (${_lv2_sources})
target_link_libraries (Ostrel_LV2 PRIVATE Ostrel juce::juce_recommended_config_flags)

# The framework's message loop for plug-ins needs its X11 declarations (see Lv2MessageLoop.h).
set_property (SOURCE plugin/lv2/Lv2MessageLoop.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    JUCE_GUI_BASICS_INCLUDE_XHEADERS=1)

set (_lv2_bundle "${CMAKE_BINARY_DIR}/Ostrel_artefacts/$<CONFIG>/LV2/Ostrel.lv2")

# Only the two LV2 entry points are exported.
set_target_properties (Ostrel_LV2 PROPERTIES
    OUTPUT_NAME Ostrel
    PREFIX lib
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY "${_lv2_bundle}")
target_link_options (Ostrel_LV2 PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)

add_executable (ostrel_lv2_turtle plugin/lv2/Lv2Turtle.cpp)
target_link_libraries (ostrel_lv2_turtle PRIVATE ostrel_shared)
ostrel_target_warnings (ostrel_lv2_turtle)

# The description is made again whenever its generator changes. The bundle's ui.ttl came from the
# framework's LV2 format; a build folder that made it before would otherwise install it too.
set (_lv2_description "${_lv2_bundle}/manifest.ttl" "${_lv2_bundle}/dsp.ttl" "${_lv2_bundle}/presets.ttl")
add_custom_command (OUTPUT ${_lv2_description}
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_lv2_bundle}"
    COMMAND ostrel_lv2_turtle "${_lv2_bundle}" "libOstrel${CMAKE_SHARED_MODULE_SUFFIX}" "${PROJECT_VERSION}"
    COMMAND ${CMAKE_COMMAND} -E rm -f "${_lv2_bundle}/ui.ttl"
    DEPENDS ostrel_lv2_turtle
    VERBATIM)
add_custom_target (ostrel_lv2_description DEPENDS ${_lv2_description})
add_dependencies (Ostrel_LV2 ostrel_lv2_description)

set (OSTREL_LV2_BUNDLE_DIR "$<TARGET_FILE_DIR:Ostrel_LV2>")

if (OSTREL_SANITIZER_BUILD)
    set_target_properties (ostrel_lv2_turtle PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
