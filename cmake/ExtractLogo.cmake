# Writes the logo mark, the SVG text constant of the control panel's source, to an .svg file.
# usage: cmake -DSOURCE=plugin/gui/ControlPanel.cpp -DOUTPUT=ostrel.svg -P ExtractLogo.cmake
file (READ "${SOURCE}" text)
string (FIND "${text}" "R\"svg(" start)
string (FIND "${text}" ")svg\"" end)

if (start EQUAL -1 OR end LESS start)
    message (FATAL_ERROR "${SOURCE} has no R\"svg(...)svg\" logo constant")
endif()

math (EXPR start "${start} + 6")
math (EXPR length "${end} - ${start}")
string (SUBSTRING "${text}" ${start} ${length} svg)
file (WRITE "${OUTPUT}" "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n${svg}\n")
