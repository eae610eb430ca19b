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

# One precompiled header per set of compile flags: a small target owns each
# and the targets with the same flags reuse it (compiling a Qt header set
# once, not once per library). The owners link the Qt modules every library
# gets through the platform library, so that their definitions match.
set(DV_QT_TODOS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::Network Qt6::PrintSupport)
set(DV_FLAGS_BIBLIOTECA -Wall -Wextra -Wno-unused-parameter)
file(WRITE ${CMAKE_BINARY_DIR}/dv_pch_vazio.cpp "// The owner of a shared precompiled header.\n")
foreach(_pch core widgets)
  add_library(dv_pch_${_pch} STATIC ${CMAKE_BINARY_DIR}/dv_pch_vazio.cpp)
  target_link_libraries(dv_pch_${_pch} PRIVATE ${DV_QT_TODOS})
  target_compile_options(dv_pch_${_pch} PRIVATE ${DV_FLAGS_BIBLIOTECA})
  set_target_properties(dv_pch_${_pch} PROPERTIES AUTOMOC OFF)
endforeach()
target_precompile_headers(dv_pch_core PRIVATE ${DV_PCH_CORE})
target_precompile_headers(dv_pch_widgets PRIVATE ${DV_PCH_CORE} ${DV_PCH_WIDGETS})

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
    target_precompile_headers(${name} REUSE_FROM dv_pch_widgets)
  else()
    target_precompile_headers(${name} REUSE_FROM dv_pch_core)
  endif()
  target_compile_options(${name} PRIVATE ${DV_FLAGS_BIBLIOTECA})
  dv_target_defaults(${name})
endfunction()
