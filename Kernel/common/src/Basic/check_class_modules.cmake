# Checks that no two class modules of the kernel share a library number or a
# prefix: two such modules linked into one program define the same symbols,
# and two tables under one number cannot both register. Test-support modules
# (testing/ libraries and modules defined inside a test) are counted too, so
# that any two of them can be linked together.
#
# Usage: cmake -DROOT=<kernel source folder> -P check_class_modules.cmake
if(NOT ROOT)
  message(FATAL_ERROR "ROOT (the kernel source folder) is not set")
endif()
file(GLOB_RECURSE sources "${ROOT}/*.h" "${ROOT}/*.cc")
set(failures "")
set(count 0)
foreach(file IN LISTS sources)
  file(STRINGS "${file}" lines REGEX "^[ \t]*EBS_DECLARE_CLASS_MODULE\\(")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "EBS_DECLARE_CLASS_MODULE\\(([A-Za-z0-9_]+),([^,]+),")
      string(APPEND failures "\n  ${file}: cannot read '${line}'")
      continue()
    endif()
    set(prefix "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" first)
    math(EXPR library "(${first}) >> 12" OUTPUT_FORMAT HEXADECIMAL)
    file(RELATIVE_PATH where "${ROOT}" "${file}")
    # Names are looked up by the two characters after the branch letter: a
    # reserved library's prefix carries its number in two digits.
    if(prefix MATCHES "^e([0-9][0-9])$")
      math(EXPR digits "${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
      if(NOT digits EQUAL library)
        string(APPEND failures
               "\n  ${where}: prefix ${prefix} names library ${CMAKE_MATCH_1}, not ${library}")
      endif()
    endif()
    math(EXPR count "${count} + 1")
    if(DEFINED "prefix_${prefix}")
      string(APPEND failures
             "\n  prefix ${prefix}: ${prefix_${prefix}} and ${where}")
    else()
      set("prefix_${prefix}" "${where}")
    endif()
    if(DEFINED "library_${library}")
      string(APPEND failures
             "\n  library ${library}: ${library_${library}} and ${where}")
    else()
      set("library_${library}" "${where} (${prefix})")
    endif()
  endforeach()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no class module found under ${ROOT}")
endif()
if(failures)
  message(FATAL_ERROR "class modules whose library numbers or prefixes clash:${failures}")
endif()
message(STATUS "${count} class modules, each with its own library number and prefix")
