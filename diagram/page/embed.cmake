# Turns the page's own files into C++: each file becomes a function that returns its text, kept
# in raw string literals of a few thousand characters each (some compilers limit the length of
# one literal).
#   cmake -DOUTPUT=page_assets.cpp -DPAGE=page.html -DSTYLE=page.css -DSCRIPT=page.js -P embed.cmake
cmake_minimum_required(VERSION 3.25)

set(piece_length 4000)
set(delimiter "page")

function(embed_file name path result)
  file(READ "${path}" text)
  if(text MATCHES "[^\t\n\r -~]")
    message(FATAL_ERROR "${path}: the page's files are ASCII; write other characters as escapes")
  endif()
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${path} holds the raw string's end, )${delimiter}\"")
  endif()
  string(LENGTH "${text}" length)
  set(code "std::string ${name}() {\n  static const char* const pieces[] = {\n")
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${text}" ${at} ${piece_length} piece)
    string(APPEND code "      R\"${delimiter}(${piece})${delimiter}\",\n")
    math(EXPR at "${at} + ${piece_length}")
  endwhile()
  string(APPEND code "      \"\"};\n  std::string text;\n"
                     "  for (const char* piece : pieces) {\n    text += piece;\n  }\n"
                     "  return text;\n}\n\n")
  set(${result} "${code}" PARENT_SCOPE)
endfunction()

embed_file(Page "${PAGE}" page_code)
embed_file(Style "${STYLE}" style_code)
embed_file(Script "${SCRIPT}" script_code)
# Written with file(WRITE), which takes the text as it is (the files hold @ markers of their own).
set(content "// Made by embed.cmake from page.html, page.css and page.js: change those, not this.\n")
string(APPEND content "#include \"page_assets.h\"\n\nnamespace page::assets {\n\n")
string(APPEND content "${page_code}${style_code}${script_code}}  // namespace page::assets\n")
file(WRITE "${OUTPUT}" "${content}")
