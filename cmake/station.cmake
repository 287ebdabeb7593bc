# Folder-per-subsystem helpers: a folder's sources are globbed, so adding a
# file needs no edit here; a folder with no sources yet makes no target.
#
# One library per folder, in layers. A library names the libraries directly
# below it that it uses (LIBS); the folders it may include from are its own
# and those of everything it links, directly or through them. Its sources
# are compiled against a view of src/ that holds only those folders (links
# under build/include_view/NAME), so an include of a folder above fails to
# compile, and nothing is linked in a group, so a call upward fails to link
# (NAME_layer_check links the whole library with only the layers below it).

function(station_library name)
  cmake_parse_arguments(A "" "" "DIRS;LIBS" ${ARGN})
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  set(libs)
  set(folders)
  foreach(d ${A_DIRS})
    get_filename_component(f ${d} NAME)
    list(APPEND folders ${f})
  endforeach()
  foreach(l ${A_LIBS})
    if(TARGET ${l})
      list(APPEND libs ${l})
      get_property(below TARGET ${l} PROPERTY STATION_FOLDERS)
      list(APPEND folders ${below})
    elseif(l MATCHES "::")
      list(APPEND libs ${l})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set_property(TARGET ${name} PROPERTY STATION_FOLDERS ${folders})
  set(view ${CMAKE_BINARY_DIR}/include_view/${name})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(f ${folders})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${f} ${view}/${f} SYMBOLIC)
  endforeach()
  target_include_directories(${name} PRIVATE ${view})
  target_link_libraries(${name} PUBLIC ${libs})
  # Every object of the library linked with only the libraries below it:
  # a call upward (even one declared by hand) leaves a symbol undefined.
  add_executable(${name}_layer_check ${CMAKE_SOURCE_DIR}/cmake/layer_check.cpp)
  target_link_libraries(${name}_layer_check PRIVATE
    -Wl,--whole-archive ${name} -Wl,--no-whole-archive ${libs})
endfunction()

# A program links its top library; the layers below follow in order.
function(station_program name main)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${main})
    return()
  endif()
  foreach(l ${A_LIBS})
    if(NOT TARGET ${l})
      message(STATUS "${name}: library ${l} not built yet, program skipped")
      return()
    endif()
  endforeach()
  add_executable(${name} ${CMAKE_SOURCE_DIR}/${main})
  target_link_libraries(${name} PRIVATE ${A_LIBS} SDL2::SDL2 PkgConfig::SNDFILE)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
endfunction()

# One GoogleTest program per test folder; each case is its own CTest test.
# A test folder names the libraries it needs, highest first.
function(station_test_dir dir)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  foreach(l ${A_LIBS})
    if(NOT TARGET ${l} AND NOT l MATCHES "::")
      message(STATUS "tests/${dir}: library ${l} not built yet, tests skipped")
      return()
    endif()
  endforeach()
  set(t test_${dir})
  add_executable(${t} ${srcs})
  target_link_libraries(${t} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${t} PRIVATE
    STATION_SOURCE_DIR="${CMAKE_SOURCE_DIR}" STATION_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${t} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR} PROPERTIES TIMEOUT 600)
endfunction()
