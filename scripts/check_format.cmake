# Checks that the tree is formatted with the project's .clang-format:
#   cmake -DROOT=<repository> -P scripts/check_format.cmake
# Reformat with: clang-format -i $(git ls-files 'src/*' 'tests/*' 'bench/*' | grep -E '\.(h|cpp)$')
cmake_minimum_required(VERSION 3.25)
find_program(CLANG_FORMAT clang-format)
if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "clang-format is not installed (run scripts/setup.sh)")
endif()
file(GLOB_RECURSE files "${ROOT}/src/*.h" "${ROOT}/src/*.cpp" "${ROOT}/tests/*.h" "${ROOT}/tests/*.cpp"
     "${ROOT}/bench/*.h" "${ROOT}/bench/*.cpp")
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files} RESULT_VARIABLE rc ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  string(REGEX MATCHALL "[^\n]*: error: [^\n]*" lines "${out}")
  list(LENGTH lines n)
  list(SUBLIST lines 0 20 shown)
  list(JOIN shown "\n  " text)
  message(FATAL_ERROR "${n} places are not formatted with .clang-format, for example:\n  ${text}")
endif()
message(STATUS "format: every file follows .clang-format")
