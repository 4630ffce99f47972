# Build helpers shared by every directory.
#
# Target names follow the directory path with '/' replaced by '_'
# (util/task -> util_task). Headers are included by their path from the
# repository root; generated protobuf headers by the same path from the build
# directory.

# ow_proto_sources(<out-var> <proto files...>)
# Runs protoc (lite runtime; the .proto files set optimize_for = LITE_RUNTIME)
# and returns the generated sources. Imports are resolved from the repository
# root, e.g. import "framework/calculator.proto".
function(ow_proto_sources out)
  set(srcs)
  foreach(proto ${ARGN})
    get_filename_component(abs ${proto} ABSOLUTE)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
    string(REGEX REPLACE "\\.proto$" "" stem ${rel})
    set(cc ${PROJECT_BINARY_DIR}/${stem}.pb.cc)
    set(h ${PROJECT_BINARY_DIR}/${stem}.pb.h)
    add_custom_command(
      OUTPUT ${cc} ${h}
      COMMAND protobuf::protoc --cpp_out=${PROJECT_BINARY_DIR}
              -I${PROJECT_SOURCE_DIR} ${abs}
      DEPENDS ${abs} protobuf::protoc
      COMMENT "protoc ${rel}"
      VERBATIM)
    list(APPEND srcs ${cc} ${h})
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# ow_library(<name> [ALWAYSLINK] SRCS ... [PROTOS ...] [DEPS ...])
# A static library. ALWAYSLINK libraries hold load-time registrations
# (packet types, calculators, handlers, executors, option extensions): their
# archive is linked whole into every program and shared library that uses
# them, so no registration object is dropped by the static linker. The
# archive itself is <name>_objs; <name> is the interface that consumers link.
function(ow_library name)
  cmake_parse_arguments(A "ALWAYSLINK" "" "SRCS;PROTOS;DEPS" ${ARGN})
  set(impl ${name})
  if(A_ALWAYSLINK)
    set(impl ${name}_objs)
  endif()
  set(gen)
  if(A_PROTOS)
    ow_proto_sources(gen ${A_PROTOS})
  endif()
  if(NOT A_SRCS AND NOT gen)
    add_library(${impl} INTERFACE)
    target_include_directories(${impl} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    target_link_libraries(${impl} INTERFACE ${A_DEPS})
  else()
    add_library(${impl} STATIC ${A_SRCS} ${gen})
    target_include_directories(${impl} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    target_link_libraries(${impl} PUBLIC ${A_DEPS})
    if(gen)
      target_link_libraries(${impl} PUBLIC protobuf::libprotobuf-lite)
      # Generated code is not ours to warn about.
      set_source_files_properties(${gen} PROPERTIES COMPILE_OPTIONS "-w")
    endif()
  endif()
  if(A_ALWAYSLINK)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${impl}>")
  endif()
endfunction()

# ow_test(<name> SRCS ... [DEPS ...])
# One GoogleTest binary per directory, registered with CTest under <name>.
function(ow_test name)
  cmake_parse_arguments(A "" "" "SRCS;DEPS" ${ARGN})
  add_executable(${name} ${A_SRCS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(OW_TEST_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${OW_TEST_ENVIRONMENT}")
  endif()
endfunction()

# ow_benchmark(<name> SRCS ... [DEPS ...]) — built, never run by CTest.
function(ow_benchmark name)
  if(NOT OW_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SRCS;DEPS" ${ARGN})
  add_executable(${name} ${A_SRCS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark_main)
endfunction()

# ow_fuzzer(<name> SRCS ... [DEPS ...]) — a libFuzzer target, built only by
# clang (scripts/fuzz.sh); its seed corpus is the directory <name>_corpus
# beside its sources. The target ow_fuzzers builds them all.
function(ow_fuzzer name)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  cmake_parse_arguments(A "" "" "SRCS;DEPS" ${ARGN})
  add_executable(${name} ${A_SRCS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  if(NOT TARGET ow_fuzzers)
    add_custom_target(ow_fuzzers)
  endif()
  add_dependencies(ow_fuzzers ${name})
endfunction()

# FlatBuffers: the builder and verifier are header-only; flatc generates the
# table accessors from our own schemas.
find_package(FlatBuffers CONFIG QUIET)

# ow_flatbuffer_headers(<out-var> <schema files...> [FLATC_FLAGS <flags...>])
# Runs flatc --cpp on each .fbs file and returns the generated headers, named
# <schema>_generated.h at the schema's path under the build directory (so
# foo/bar.fbs is included as "foo/bar_generated.h"). Schemas may include each
# other by their path from the repository root. List the returned headers
# among a library's SRCS so that they are generated before it compiles.
function(ow_flatbuffer_headers out)
  cmake_parse_arguments(A "" "" "FLATC_FLAGS" ${ARGN})
  if(NOT TARGET flatbuffers::flatc)
    message(FATAL_ERROR "flatc not found: install flatbuffers-compiler and libflatbuffers-dev")
  endif()
  set(headers)
  foreach(fbs ${A_UNPARSED_ARGUMENTS})
    get_filename_component(abs ${fbs} ABSOLUTE)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
    get_filename_component(rel_dir ${rel} DIRECTORY)
    string(REGEX REPLACE "\\.fbs$" "" stem ${rel})
    set(h ${PROJECT_BINARY_DIR}/${stem}_generated.h)
    add_custom_command(
      OUTPUT ${h}
      COMMAND flatbuffers::flatc --cpp ${A_FLATC_FLAGS}
              -o ${PROJECT_BINARY_DIR}/${rel_dir} -I ${PROJECT_SOURCE_DIR} ${abs}
      DEPENDS ${abs} flatbuffers::flatc
      COMMENT "flatc ${rel}"
      VERBATIM)
    list(APPEND headers ${h})
  endforeach()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()
