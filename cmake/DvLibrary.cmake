# dv_library(NAME [WIDGETS] DEPS ...): one static library from every source
# below the current folder. New files are picked up at the next build.
# WIDGETS adds the Qt Widgets headers to the library's precompiled header.
set(DV_PCH_CORE
  <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant> <QtCore/QDateTime>
  <QtCore/QList> <QtCore/QHash> <QtCore/QMap> <functional> <memory> <vector>)
set(DV_PCH_WIDGETS <QtWidgets/QWidget> <QtWidgets/QDialog> <QtWidgets/QLabel> <QtWidgets/QLineEdit>
  <QtWidgets/QPushButton> <QtWidgets/QBoxLayout> <QtWidgets/QTableView>)

# Unity builds and warnings shared by every library and test program.
function(dv_target_defaults name)
  if(DV_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${DV_UNITY_BATCH})
  endif()
endfunction()

function(dv_library name)
  cmake_parse_arguments(DV "WIDGETS" "" "" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER _srcs EXCLUDE REGEX "/main\\.cpp$")
  if(DV_EXCLUDE_DIRS)
    foreach(_dir ${DV_EXCLUDE_DIRS})
      list(FILTER _srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/")
    endforeach()
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${DV_UNPARSED_ARGUMENTS})
  if(DV_WIDGETS)
    target_precompile_headers(${name} PRIVATE ${DV_PCH_CORE} ${DV_PCH_WIDGETS})
  else()
    target_precompile_headers(${name} PRIVATE ${DV_PCH_CORE})
  endif()
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  dv_target_defaults(${name})
endfunction()
