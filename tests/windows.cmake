# The Windows test programs and checks, run under Wine by ctest (the toolchain file's emulator).
#
# Not here yet: the GoogleTest suites point HOME at a fresh folder in TestMain.cpp to keep away from
# the user's presets and preferences, but on Windows the framework finds the per-user data folder
# through the shell, not the environment, so they need another way to isolate it first. The
# editor, dialog, host and validator checks drive X11 and POSIX processes directly.

# The lane arithmetic against scalar expressions, bit for bit, as built by MinGW.
add_subdirectory (lanes)

# The VST3 bundle loaded by the Windows renderer's VST3 hosting renders what its built-in processor
# renders (the built-in demo loop, several settings).
add_test (NAME windows_render_bundle_matches_builtin
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/render_bundle_check.sh ${CMAKE_CROSSCOMPILING_EMULATOR} --
        $<TARGET_FILE:ostrel_render> "$<TARGET_FILE_DIR:Ostrel_VST3>/../..")
