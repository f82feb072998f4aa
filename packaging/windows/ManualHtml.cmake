# Renders docs/manual.md as a stand-alone HTML page for Windows, where no program opens Markdown:
#   cmake -DMARKDOWN=cmark-gfm -DSOURCE=docs/manual.md -DOUTPUT=DIR/manual.html -P ManualHtml.cmake
# The pictures it shows are copied to DIR/manual/ and linked there, so the page and one folder
# beside it are all there is to install. Headings get the anchors that the manual's own links use
# (lower case, punctuation dropped, spaces as hyphens).

execute_process (COMMAND ${MARKDOWN} --extension table --unsafe --to html ${SOURCE}
    OUTPUT_VARIABLE body COMMAND_ERROR_IS_FATAL ANY)

get_filename_component (source_dir ${SOURCE} DIRECTORY)
get_filename_component (output_dir ${OUTPUT} DIRECTORY)
file (MAKE_DIRECTORY ${output_dir}/manual)

string (REGEX MATCHALL "<img src=\"[^\"]+\"" images "${body}")
list (REMOVE_DUPLICATES images)
foreach (image IN LISTS images)
    string (REGEX REPLACE "<img src=\"([^\"]+)\"" "\\1" path "${image}")
    get_filename_component (name ${path} NAME)
    file (COPY_FILE ${source_dir}/${path} ${output_dir}/manual/${name} ONLY_IF_DIFFERENT)
    string (REPLACE "${image}" "<img src=\"manual/${name}\"" body "${body}")
endforeach()

string (REGEX MATCHALL "<h[1-6]>[^\n]*</h[1-6]>" headings "${body}")
foreach (heading IN LISTS headings)
    string (REGEX REPLACE "^<h([1-6])>(.*)</h[1-6]>$" "\\1" level "${heading}")
    string (REGEX REPLACE "^<h[1-6]>(.*)</h[1-6]>$" "\\1" text "${heading}")
    string (REGEX REPLACE "<[^>]*>" "" slug "${text}")
    string (TOLOWER "${slug}" slug)
    string (REGEX REPLACE "[^a-z0-9 _-]" "" slug "${slug}")
    string (REPLACE " " "-" slug "${slug}")
    string (REPLACE "${heading}" "<h${level} id=\"${slug}\">${text}</h${level}>" body "${body}")
endforeach()

string (REGEX MATCH "<h1[^>]*>([^<]*)</h1>" _ "${body}")
set (title "${CMAKE_MATCH_1}")

file (WRITE ${OUTPUT} "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>${title}</title>
<style>
body { font-family: sans-serif; max-width: 60em; margin: 2em auto; padding: 0 1em; line-height: 1.45; }
img { max-width: 100%; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #bbb; padding: 0.3em 0.5em; vertical-align: top; }
code, pre { background: #f3f3f3; }
pre { padding: 0.6em; overflow-x: auto; }
</style>
</head>
<body>
${body}</body>
</html>
")
