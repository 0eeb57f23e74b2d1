# Renders one Markdown page of the user guide to HTML:
#   cmake -DCMARK=<cmark-gfm> -DIN=<page.md> -DOUT=<page.html> -DCSS=<relative css> -P render_page.cmake
# Links between pages (x.md, x.md#part) become links to the rendered pages.
execute_process(COMMAND ${CMARK} -e table -e autolink -e strikethrough --to html ${IN}
                OUTPUT_VARIABLE body RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmark-gfm failed on ${IN}")
endif()
string(REGEX REPLACE "href=\"([^\":#]*)\\.md#" "href=\"\\1.html#" body "${body}")
string(REGEX REPLACE "href=\"([^\":#]*)\\.md\"" "href=\"\\1.html\"" body "${body}")
file(STRINGS ${IN} heading REGEX "^# " LIMIT_COUNT 1)
string(REGEX REPLACE "^# " "" title "${heading}")
string(REPLACE "&" "&amp;" title "${title}")
string(REPLACE "<" "&lt;" title "${title}")
string(REPLACE "`" "" title "${title}")
if(title STREQUAL "")
  get_filename_component(title ${IN} NAME_WE)
endif()
file(WRITE ${OUT} "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>${title} — Kestrix</title>
<link rel=\"stylesheet\" href=\"${CSS}\">
</head>
<body>
${body}</body>
</html>
")
