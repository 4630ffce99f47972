# What `cmake --install` puts in place for host developers: the library pair
# under the names runners open, the runner header, the FaceOutput schema, the
# bundled models and synthetic frames, the host runner and the example host's
# source, with a pkg-config file and a CMake package config that find them.
# Both are relocatable: they find the prefix from their own place, so a tree
# installed with --prefix anywhere works where it lies.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(mirrowin_data_dir ${CMAKE_INSTALL_DATADIR}/mirrowin)
set(mirrowin_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/mirrowin)

# libmirrowin.so opens libmirrowin_graph.so from its own directory: one
# directory for both, no version suffixes.
install(TARGETS mirrowin mirrowin_graph
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS host_runner RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/graph_runner/mirrowin/prebuilt_runner.h
  ${PROJECT_SOURCE_DIR}/graph_runner/mirrowin/face_output.proto
  DESTINATION ${mirrowin_include_dir})
install(FILES
  ${PROJECT_BINARY_DIR}/models/fssd_100_8bit_gray_4orient_rc1_v2.tflite
  ${PROJECT_BINARY_DIR}/models/fssd_anchors_v2.pb
  DESTINATION ${mirrowin_data_dir}/models)
install(FILES
  ${PROJECT_BINARY_DIR}/frames/synthetic_face_1.pgm
  ${PROJECT_BINARY_DIR}/frames/synthetic_face_2.pgm
  DESTINATION ${mirrowin_data_dir}/frames)
install(FILES
  ${PROJECT_SOURCE_DIR}/examples/find_face.c
  ${PROJECT_SOURCE_DIR}/examples/CMakeLists.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# pkg-config: prefix from the file's own directory.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH pc_to_prefix /prefix/${pc_dir} /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/mirrowin.pc.in
               ${PROJECT_BINARY_DIR}/install/mirrowin.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/install/mirrowin.pc DESTINATION ${pc_dir})

# CMake: find_package(mirrowin) gives mirrowin::mirrowin and the paths.
set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/mirrowin)
file(RELATIVE_PATH config_to_prefix /prefix/${config_dir} /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/mirrowinConfig.cmake.in
               ${PROJECT_BINARY_DIR}/install/mirrowinConfig.cmake @ONLY)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/install/mirrowinConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/install/mirrowinConfig.cmake
  ${PROJECT_BINARY_DIR}/install/mirrowinConfigVersion.cmake
  DESTINATION ${config_dir})
