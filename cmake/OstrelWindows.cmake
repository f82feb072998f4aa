# Settings for Windows builds (MinGW-w64, cmake/toolchains/mingw-w64-x86_64.cmake), applied to the
# targets once they all exist. The third-party libraries are the static builds made by
# scripts/build-windows.sh, found through pkg-config.

# Debian's JUCE links libpng, libjpeg and zlib itself only on Linux (its modules no longer bundle
# them), so everything that compiles the framework's graphics module links them here.
pkg_check_modules (OSTREL_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)

foreach (target Ostrel ostrel_render)
    if (TARGET ${target})
        target_link_libraries (${target} PRIVATE PkgConfig::OSTREL_IMAGE_LIBS)
    endif()
endforeach()

# FLAC is static here; without this its headers declare every function a DLL import. The
# renderer's core library reads FLAC streams itself.
foreach (target Ostrel ostrel_render ostrel_render_core)
    if (TARGET ${target})
        target_compile_definitions (${target} PRIVATE FLAC__NO_DLL)
    endif()
endforeach()
