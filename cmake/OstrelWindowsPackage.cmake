# The Windows installer (NSIS, packaging/windows/ostrel.nsi) and the portable zip, both made from
# one staged folder (packaging/windows/Stage.cmake) by the default build:
#   package/Ostrel-<version>-win64-setup.exe   target ostrel_installer
#   package/Ostrel-<version>-win64.zip         target ostrel_zip
# tests/windows/installer_check.sh installs, uses and removes them under Wine.

find_program (OSTREL_MAKENSIS makensis REQUIRED)
find_program (OSTREL_MARKDOWN cmark-gfm REQUIRED)
# Debian's text of the licence that the copyright file names (base-files).
set (OSTREL_GPL3_TEXT /usr/share/common-licenses/GPL-3)
# The third-party libraries' licences, gathered by scripts/build-windows.sh.
set (OSTREL_WINDOWS_LICENCES "${OSTREL_WINDOWS_DEPS_PREFIX}/../licences" CACHE PATH
     "Folder of the licence texts of the libraries compiled into the Windows binaries")
file (GLOB _third_party_licences CONFIGURE_DEPENDS ${OSTREL_WINDOWS_LICENCES}/*.txt)
if (NOT _third_party_licences)
    message (FATAL_ERROR "No licence texts in ${OSTREL_WINDOWS_LICENCES}: run scripts/build-windows.sh")
endif()

set (OSTREL_WINDOWS_PACKAGE_NAME Ostrel-${PROJECT_VERSION}-win64)
set (OSTREL_WINDOWS_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
set (OSTREL_WINDOWS_STAGE ${OSTREL_WINDOWS_PACKAGE_DIR}/${OSTREL_WINDOWS_PACKAGE_NAME})
set (OSTREL_WINDOWS_INSTALLER ${OSTREL_WINDOWS_PACKAGE_DIR}/${OSTREL_WINDOWS_PACKAGE_NAME}-setup.exe)
set (OSTREL_WINDOWS_ZIP ${OSTREL_WINDOWS_PACKAGE_DIR}/${OSTREL_WINDOWS_PACKAGE_NAME}.zip)

set (_windows_packaging ${PROJECT_SOURCE_DIR}/packaging/windows)
file (GLOB _manual_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.png ${PROJECT_SOURCE_DIR}/docs/manual/*.png)
set (_stage_stamp ${OSTREL_WINDOWS_PACKAGE_DIR}/stage.stamp)

add_custom_command (OUTPUT ${_stage_stamp}
    COMMAND ${CMAKE_COMMAND} -DSTAGE=${OSTREL_WINDOWS_STAGE} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
        -DSTANDALONE=$<TARGET_FILE:Ostrel_Standalone> -DRENDER=$<TARGET_FILE:ostrel_render>
        -DBUNDLE=${OSTREL_VST3_BUNDLE_DIR} -DSTRIP=${CMAKE_STRIP} -DMARKDOWN=${OSTREL_MARKDOWN}
        -DGPL=${OSTREL_GPL3_TEXT} -DLICENCES=${OSTREL_WINDOWS_LICENCES} -P ${_windows_packaging}/Stage.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${_stage_stamp}
    DEPENDS Ostrel_VST3 Ostrel_Standalone ostrel_render
        ${_windows_packaging}/Stage.cmake ${_windows_packaging}/ManualHtml.cmake
        ${PROJECT_SOURCE_DIR}/docs/manual.md ${_manual_pictures}
        ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_SOURCE_DIR}/packaging/embedded-font-licence.txt
        ${OSTREL_GPL3_TEXT} ${_third_party_licences}
    COMMENT "Staging the Windows packages"
    VERBATIM)

add_custom_command (OUTPUT ${OSTREL_WINDOWS_INSTALLER}
    COMMAND ${OSTREL_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${OSTREL_WINDOWS_STAGE}
        -DOUTFILE=${OSTREL_WINDOWS_INSTALLER} ${_windows_packaging}/ostrel.nsi
    DEPENDS ${_stage_stamp} ${_windows_packaging}/ostrel.nsi
    COMMENT "Making ${OSTREL_WINDOWS_PACKAGE_NAME}-setup.exe"
    VERBATIM)

# The zip holds the staged folder itself, so it unpacks into a folder of its own.
add_custom_command (OUTPUT ${OSTREL_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${OSTREL_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${OSTREL_WINDOWS_ZIP} --format=zip ${OSTREL_WINDOWS_PACKAGE_NAME}
    WORKING_DIRECTORY ${OSTREL_WINDOWS_PACKAGE_DIR}
    DEPENDS ${_stage_stamp}
    COMMENT "Making ${OSTREL_WINDOWS_PACKAGE_NAME}.zip"
    VERBATIM)

add_custom_target (ostrel_installer ALL DEPENDS ${OSTREL_WINDOWS_INSTALLER})
add_custom_target (ostrel_zip ALL DEPENDS ${OSTREL_WINDOWS_ZIP})
# For the tests, which are defined before this file is read.
set_target_properties (ostrel_installer PROPERTIES OSTREL_PACKAGE_FILE ${OSTREL_WINDOWS_INSTALLER})
set_target_properties (ostrel_zip PROPERTIES OSTREL_PACKAGE_FILE ${OSTREL_WINDOWS_ZIP})
