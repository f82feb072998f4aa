# Lays out what the Windows installer and the portable zip hold, in STAGE (made anew each time so
# nothing removed from the build lingers there):
#   Ostrel.exe, ostrel-render.exe, Ostrel.vst3\   the programs and the bundle, stripped
#   manual.html, manual\*.png                     the manual (ManualHtml.cmake)
#   copyright.txt, GPL-3.txt, embedded-font-licence.txt
#   third-party-licences.txt                      the licences in LICENCES, one after another
# Text files get Windows line ends, which every Windows editor shows correctly.
#
#   cmake -DSTAGE=DIR -DSOURCE_DIR=DIR -DSTANDALONE=EXE -DRENDER=EXE -DBUNDLE=DIR -DSTRIP=STRIP
#         -DMARKDOWN=cmark-gfm -DGPL=/usr/share/common-licenses/GPL-3 -DLICENCES=DIR -P Stage.cmake

file (REMOVE_RECURSE ${STAGE})
file (MAKE_DIRECTORY ${STAGE})

file (COPY ${STANDALONE} ${RENDER} DESTINATION ${STAGE})
file (COPY ${BUNDLE}/ DESTINATION ${STAGE}/Ostrel.vst3)

# Packages carry stripped binaries, as the Debian package does.
get_filename_component (standalone_name ${STANDALONE} NAME)
get_filename_component (render_name ${RENDER} NAME)
file (GLOB_RECURSE modules ${STAGE}/Ostrel.vst3/Contents/x86_64-win/*)
execute_process (COMMAND ${STRIP} --strip-unneeded ${modules} COMMAND_ERROR_IS_FATAL ANY)
execute_process (COMMAND ${STRIP} ${STAGE}/${standalone_name} ${STAGE}/${render_name} COMMAND_ERROR_IS_FATAL ANY)

set (SOURCE ${SOURCE_DIR}/docs/manual.md)
set (OUTPUT ${STAGE}/manual.html)
include (${CMAKE_CURRENT_LIST_DIR}/ManualHtml.cmake)

# The Debian copyright file names GPL-3's place on Debian systems; here the text ships beside it.
foreach (pair "packaging/copyright;copyright.txt" "packaging/embedded-font-licence.txt;embedded-font-licence.txt"
              "${GPL};GPL-3.txt")
    list (GET pair 0 from)
    list (GET pair 1 to)
    if (NOT IS_ABSOLUTE ${from})
        set (from ${SOURCE_DIR}/${from})
    endif()
    file (READ ${from} text)
    string (REPLACE "\n" "\r\n" text "${text}")
    file (WRITE ${STAGE}/${to} "${text}")
endforeach()

# The libraries compiled into the Windows programs and the plug-in, each under its own heading.
file (GLOB licences ${LICENCES}/*.txt)
list (SORT licences)
set (text "Ostrel for Windows carries these libraries compiled in; their licences follow.\n")
foreach (licence ${licences})
    get_filename_component (name ${licence} NAME_WE)
    file (READ ${licence} body)
    string (APPEND text "\n==============================================================================\n${name}\n"
            "==============================================================================\n\n${body}")
endforeach()
string (REPLACE "\n" "\r\n" text "${text}")
file (WRITE ${STAGE}/third-party-licences.txt "${text}")
