# What a Linux installation holds beyond the plug-in bundles, and the Debian package made of it
# (`cpack -G DEB`, see scripts/package.sh). The bundles' own install rules are in
# OstrelFormats.cmake.

# The Standalone program is installed as "ostrel": commands are lower case on Linux.
install (PROGRAMS "$<TARGET_FILE:Ostrel_Standalone>" DESTINATION bin RENAME ostrel)
install (PROGRAMS "$<TARGET_FILE:ostrel_render>" DESTINATION bin)

# The desktop's menu entry, with our logo mark as its icon. The mark is the SVG text that the
# control panel draws, taken from its source, so the two cannot differ.
set (_package_files ${CMAKE_BINARY_DIR}/package-files)
add_custom_command (OUTPUT ${_package_files}/ostrel.svg
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/plugin/gui/ControlPanel.cpp -DOUTPUT=${_package_files}/ostrel.svg
        -P ${PROJECT_SOURCE_DIR}/cmake/ExtractLogo.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/plugin/gui/ControlPanel.cpp ${PROJECT_SOURCE_DIR}/cmake/ExtractLogo.cmake
    VERBATIM)

# The manual pages carry the product's version.
foreach (page ostrel.1 ostrel-render.1)
    configure_file (packaging/${page}.in ${_package_files}/${page} @ONLY)
endforeach()

# Manual pages and the changelog are installed compressed, as Debian does.
set (_compressed)
foreach (source ${_package_files}/ostrel.1 ${_package_files}/ostrel-render.1 ${PROJECT_SOURCE_DIR}/packaging/changelog)
    get_filename_component (_name ${source} NAME)
    add_custom_command (OUTPUT ${_package_files}/${_name}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_package_files}
        COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${source} ${_package_files}/${_name}.gz
        DEPENDS ${source}
        VERBATIM)
    list (APPEND _compressed ${_package_files}/${_name}.gz)
endforeach()

add_custom_target (ostrel_package_files ALL DEPENDS ${_package_files}/ostrel.svg ${_compressed})

install (FILES packaging/ostrel.desktop DESTINATION share/applications)
install (FILES ${_package_files}/ostrel.svg DESTINATION share/icons/hicolor/scalable/apps)
install (FILES ${_package_files}/ostrel.1.gz ${_package_files}/ostrel-render.1.gz DESTINATION share/man/man1)
install (FILES packaging/copyright packaging/embedded-font-licence.txt ${_package_files}/changelog.gz docs/manual.md
    docs/control-panel.png DESTINATION share/doc/ostrel)
install (DIRECTORY docs/manual/ DESTINATION share/doc/ostrel/manual)

# Packages carry stripped binaries. CMake strips only what install(TARGETS) installs, so the
# bundles and programs are stripped here, the way Debian's own tools strip them.
install (CODE "
    if (CMAKE_INSTALL_DO_STRIP)
        file (GLOB_RECURSE _ostrel_binaries
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/vst3/Ostrel.vst3/*.so\"
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/lv2/Ostrel.lv2/*.so\")
        execute_process (COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
            \${_ostrel_binaries} COMMAND_ERROR_IS_FATAL ANY)
        execute_process (COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/ostrel\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/ostrel-render\"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()")

# The package: ostrel_<version>_<architecture>.deb, installing below /usr. Installing (and so
# packaging) needs only what is installed to be built, not every target; scripts/package.sh
# builds those.
set (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set (CPACK_GENERATOR DEB)
set (CPACK_PACKAGE_NAME ostrel)
set (CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set (CPACK_PACKAGE_VENDOR "Larkfen Audio")
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_STRIP_FILES ON)
set (CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_MAINTAINER "Larkfen Audio <packages@larkfen.audio>")
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://larkfen.audio")
set (CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Runtime dependencies come from the binaries' own library needs (dpkg-shlibdeps). The X11
# libraries are the exception: JUCE opens them at run time (dlopen) for the editor windows, where
# dpkg-shlibdeps cannot see them. JACK is opened the same way, but only when the user picks it.
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set (CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
set (CPACK_DEBIAN_PACKAGE_SUGGESTS "libjack-jackd2-0 | libjack0")
set (CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set (CPACK_DEBIAN_PACKAGE_DESCRIPTION "stereo peak shaper and loudness clipper (VST3, LV2, standalone)
Ostrel raises the loudness of a signal by shaping its peaks with one of three
clipping curves (Soft, Hard, Punch) at 1x, 2x, 4x or 8x oversampling, then
hard-clipping at an adjustable ceiling. Part of the low band can be kept out
of the clipper and the top band emphasised or reduced before it; a dry/wet
mix and an output level complete the chain. Ten factory presets and your own
presets are a click away in its editor.
.
This package contains the VST3 and LV2 plug-ins, the standalone program
(ostrel) and ostrel-render, which runs sound files through the effect and
reports their loudness.")

include (CPack)
