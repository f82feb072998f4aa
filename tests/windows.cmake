# The Windows test programs and checks, run under Wine by ctest (the toolchain file's emulator).
#
# Not here: the checks that drive X11 or POSIX processes and limits directly (the X error handler,
# file-system failures, the renderer run as a child process, the real-time probe, the VST3 host
# checks, the Standalone, LV2, installation and package checks).

find_package (GTest REQUIRED)

# The unit suite, as on Linux without the sources named above and without the tests whose
# references are glibc's maths or the framework's designs as Linux builds them. One ctest test runs
# it all: under Wine a process per test case would mostly measure Wine's start-up.
add_executable (ostrel_tests ${ostrel_unit_test_sources})

target_link_libraries (ostrel_tests PRIVATE ostrel_render_core ostrel_shared GTest::gtest PkgConfig::OSTREL_CODECS)
target_include_directories (ostrel_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
ostrel_target_warnings (ostrel_tests)
add_test (NAME ostrel_tests COMMAND ostrel_tests)

# Concurrency: the audio thread, a host thread and the message thread at once.
add_executable (ostrel_stress_tests TestMain.cpp hardening/StressTests.cpp)
target_link_libraries (ostrel_stress_tests PRIVATE ostrel_shared GTest::gtest)
ostrel_target_warnings (ostrel_stress_tests)
add_test (NAME ostrel_stress_tests COMMAND ostrel_stress_tests)

# The lane arithmetic against scalar expressions, bit for bit, as built by MinGW.
add_subdirectory (dsp/lanes)

# The VST3 bundle loaded by the Windows renderer's VST3 hosting renders what its built-in processor
# renders (the built-in demo loop, several settings).
add_test (NAME windows_render_bundle_matches_builtin
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/render_bundle_check.sh ${CMAKE_CROSSCOMPILING_EMULATOR} --
        $<TARGET_FILE:ostrel_render> "$<TARGET_FILE_DIR:Ostrel_VST3>/../..")

# The Windows renderer writes the same bytes as the Linux renderer of the Linux build beside this
# one (scripts/test.sh builds both), in every case of the script.
set (OSTREL_LINUX_BUILD_DIR "${PROJECT_SOURCE_DIR}/build" CACHE PATH
     "The Linux build whose programs the Windows ones are compared with")
add_test (NAME windows_render_identical_to_linux
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/render_identity_check.sh ${CMAKE_CROSSCOMPILING_EMULATOR} --
        $<TARGET_FILE:ostrel_render>
        ${OSTREL_LINUX_BUILD_DIR}/tools/ostrel-render/ostrel_render_artefacts/Release/ostrel-render)
set_tests_properties (windows_render_identical_to_linux PROPERTIES SKIP_RETURN_CODE 77)

# The mastering options (16-bit output and dither, a FLAC input, several files with two jobs, the
# loudness target, choices by name, standard input and output, no overwriting) give the Linux
# renderer's bytes.
add_test (NAME windows_render_options_match_linux
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/render_options_check.sh ${CMAKE_CROSSCOMPILING_EMULATOR} --
        $<TARGET_FILE:ostrel_render>
        ${OSTREL_LINUX_BUILD_DIR}/tools/ostrel-render/ostrel_render_artefacts/Release/ostrel-render)
set_tests_properties (windows_render_options_match_linux PROPERTIES SKIP_RETURN_CODE 77)

# Our VST3 validator, built for Windows, on the Windows bundle at the strictest level: module
# loading through InitDll/ExitDll, every check group in a child process, and the editor in a Win32
# window (Wine draws it on the X display that ctest runs under).
add_subdirectory (vst3-validate)
add_test (NAME vst3_validate_ostrel_strictness_10
    COMMAND vst3-validate ${ostrel_vst3_validate_arguments} "$<TARGET_FILE_DIR:Ostrel_VST3>/../..")
set_tests_properties (vst3_validate_ostrel_strictness_10 PROPERTIES TIMEOUT 900)
# The same with every instance started from a state with the kept options on, the true-peak
# ceiling, Clean clipping and the loudness meter (written by the Windows processor under Wine, a
# fixture of tests/vst3-validate).
add_test (NAME vst3_validate_ostrel_options_on_strictness_10
    COMMAND vst3-validate ${ostrel_vst3_validate_arguments} --state ${ostrel_options_state_file}
        "$<TARGET_FILE_DIR:Ostrel_VST3>/../..")
set_tests_properties (vst3_validate_ostrel_options_on_strictness_10 PROPERTIES TIMEOUT 900
    FIXTURES_REQUIRED ostrel_options_state)

# The installer and the portable zip (cmake/OstrelWindowsPackage.cmake): a silent install, the
# validator and a render through the installed bundle, and a silent uninstall, under Wine in a
# fresh prefix of the test's own in the build tree.
add_test (NAME windows_installer
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/installer_check.sh ${CMAKE_CURRENT_BINARY_DIR}/installer-check
        ${CMAKE_COMMAND} $<TARGET_PROPERTY:ostrel_installer,OSTREL_PACKAGE_FILE>
        $<TARGET_PROPERTY:ostrel_zip,OSTREL_PACKAGE_FILE>
        $<TARGET_FILE:vst3-validate> ${ostrel_vst3_validate_arguments})
# Wine waits for every process of the prefix; a program that hangs must not hold the test run.
set_tests_properties (windows_installer PROPERTIES TIMEOUT 600 ENVIRONMENT OSTREL_VERSION=${PROJECT_VERSION})

# The Windows snapshot tool draws the panel and the manual's pictures pixel for pixel as the Linux
# one does; the Linux tool comes from OSTREL_LINUX_BUILD_DIR (skipped without it).
add_test (NAME windows_snapshot_matches_linux
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/snapshot_check.sh ${CMAKE_CROSSCOMPILING_EMULATOR} --
        $<TARGET_FILE:ostrel-snapshot> ${OSTREL_LINUX_BUILD_DIR}/tools/ostrel-snapshot/ostrel-snapshot)
set_tests_properties (windows_snapshot_matches_linux PROPERTIES SKIP_RETURN_CODE 77)

# The Standalone application under Wine: its window with the editor, the missing audio device
# reported (Wine has no sound here), and a clean exit with its state saved when Windows asks it to
# close.
find_program (OSTREL_XWININFO xwininfo REQUIRED)
add_test (NAME windows_standalone_opens_and_quits_cleanly
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/standalone_check.sh ${CMAKE_BINARY_DIR} ${OSTREL_XWININFO}
        ${CMAKE_CROSSCOMPILING_EMULATOR} -- $<TARGET_FILE:Ostrel_Standalone>)
set_tests_properties (windows_standalone_opens_and_quits_cleanly PROPERTIES TIMEOUT 180 RESOURCE_LOCK wine_standalone_settings)

# The same, with WM_CLOSE posted to the application's hidden windows before taskkill's: the
# framework's message window must survive it, or the request to quit that follows is lost.
add_executable (close_hidden_windows windows/close_hidden_windows.cpp)
ostrel_target_warnings (close_hidden_windows)
add_test (NAME windows_standalone_quits_after_its_hidden_windows_were_asked_to_close
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/standalone_check.sh ${CMAKE_BINARY_DIR} ${OSTREL_XWININFO}
        ${CMAKE_CROSSCOMPILING_EMULATOR} -- $<TARGET_FILE:Ostrel_Standalone> $<TARGET_FILE:close_hidden_windows>)
set_tests_properties (windows_standalone_quits_after_its_hidden_windows_were_asked_to_close
    PROPERTIES TIMEOUT 180 RESOURCE_LOCK wine_standalone_settings)

# The Standalone application in a real window under Wine, driven by the X server's own input, as on
# Linux (tests/standalone/real_window_test.sh): each step must show inside the panel's bounds what the
# Windows snapshot tool paints for the same settings. The Windows framework hands a window's
# repaints to the system only on the display's vertical blank, which Wine never reports.
find_program (OSTREL_XDOTOOL xdotool REQUIRED)
find_program (OSTREL_IMPORT import REQUIRED)
add_test (NAME windows_standalone_real_window_follows_input
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/standalone/real_window_test.sh ${CMAKE_CURRENT_BINARY_DIR}/real-window-failures
        --wine-prefix ${CMAKE_BINARY_DIR}/wineprefix ${CMAKE_CROSSCOMPILING_EMULATOR} --
        $<TARGET_FILE:ostrel-snapshot> $<TARGET_FILE:Ostrel_Standalone>)
set_tests_properties (windows_standalone_real_window_follows_input PROPERTIES TIMEOUT 300 RESOURCE_LOCK wine_standalone_settings)

# The menu bar's monitor display in the Standalone application's real window under Wine, as on Linux
# (tests/standalone/monitor_window_test.sh): Wine's ALSA driver hands the application a sine at
# real-time pace through ALSA's file plugin; the loudness meter switched on from the gear menu reads
# it, a click starts it over, and Delta and Match loudness light their markers as the Windows
# snapshot tool paints them. A failing step leaves its screenshots in monitor-window-failures/.
find_program (OSTREL_CONVERT convert REQUIRED)
add_test (NAME windows_standalone_monitor_display_follows_real_input
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/standalone/monitor_window_test.sh
        ${CMAKE_CURRENT_BINARY_DIR}/monitor-window-failures --wine-prefix ${CMAKE_BINARY_DIR}/wineprefix
        ${CMAKE_CROSSCOMPILING_EMULATOR} -- $<TARGET_FILE:ostrel-snapshot> $<TARGET_FILE:Ostrel_Standalone>)
set_tests_properties (windows_standalone_monitor_display_follows_real_input
    PROPERTIES TIMEOUT 300 RESOURCE_LOCK wine_standalone_settings)
