# One static library per layer folder, named after it (vorn_measure_screens
# for src/measure/screens). Sources are picked up from the folder so that
# adding a file needs no edit here; the folder's QML files form the layer's
# QML module. The library links the layers its sources include (read from the
# sources, again whenever one changes) and the outside libraries under LINKS.
function(vorn_add_subsystem)
  cmake_parse_arguments(ARG "" "URI" "LINKS" ${ARGN})
  file(RELATIVE_PATH layer ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name vorn_${layer})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB qml_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.qml)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})
  set(layers)
  foreach(src ${sources})
    file(STRINGS ${src} includes REGEX "^#include \"[a-z/]+/[^/\"]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([a-z/]+)/[^/\"]+\".*" "\\1" dir "${line}")
      if(NOT dir STREQUAL layer AND EXISTS ${CMAKE_SOURCE_DIR}/src/${dir})
        string(REPLACE "/" "_" target vorn_${dir})
        list(APPEND layers ${target})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES layers)
  qt_add_library(${name} STATIC ${sources})
  # Ninja reruns moc only when a file it saw last time changes, so a header
  # added later would get no moc: a changed file list drops moc's timestamp.
  string(SHA1 listed "${sources}")
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.sha1)
  if(EXISTS ${list_file})
    file(READ ${list_file} before)
    if(NOT before STREQUAL listed)
      file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    endif()
  endif()
  file(WRITE ${list_file} "${listed}")
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC
    Qt6::Core Qt6::Network Qt6::Gui Qt6::Qml Qt6::Quick
    QCoro6::Core QCoro6::Network QCoro6::Qml nlohmann_json::nlohmann_json ${layers} ${ARG_LINKS})
  target_compile_definitions(${name} PUBLIC
    VORN_RESOURCES_DIR_DEFAULT="${VORN_RESOURCES_DIR}")
  if(ARG_URI)
    qt_add_qml_module(${name} URI ${ARG_URI} VERSION 1.0 RESOURCE_PREFIX /qt/qml
      QML_FILES ${qml_files} NO_PLUGIN_OPTIONAL)
    target_link_libraries(${name} PUBLIC ${name}plugin)
    string(REPLACE "." "_" plugin_class "${ARG_URI}Plugin")
    set_property(GLOBAL APPEND PROPERTY VORN_QML_PLUGINS ${plugin_class})
    set_property(GLOBAL APPEND PROPERTY VORN_QML_URIS "${ARG_URI}=${layer}")
  endif()
  set(VORN_TARGET ${name} PARENT_SCOPE)
endfunction()

# Every tst_*.cpp in a tests folder is one test executable linked to the
# given libraries and the shared peers: all of them with vorn_all, those of the
# engine with the lighter vorn_engine. A slow executable whose functions stand
# alone can run as several tests side by side: PARTS "tst_x/one=f1,f2:row" ...
# registers tst_x_one running f1 and f2:row; tst_x_parts fails when a function
# or row of tst_x is in none of its parts.
function(vorn_add_tests)
  cmake_parse_arguments(ARG "" "" "LINKS;PARTS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  set(peers vornpeers_engine)
  if("vorn_all" IN_LIST ARG_LINKS)
    set(peers vornpeers)
  endif()
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE Qt6::Test ${peers} ${ARG_LINKS})
    set(entries)
    set(listed)
    foreach(part ${ARG_PARTS})
      if(part MATCHES "^${name}/([a-z0-9_]+)=(.+)$")
        string(REPLACE "," ";" functions "${CMAKE_MATCH_2}")
        add_test(NAME ${name}_${CMAKE_MATCH_1} COMMAND ${name} ${functions})
        list(APPEND entries ${name}_${CMAKE_MATCH_1})
        list(APPEND listed ${functions})
      endif()
    endforeach()
    if(entries)
      # A function or row added later but named in no part would never run.
      list(JOIN listed "|" joined)
      add_test(NAME ${name}_parts COMMAND ${CMAKE_COMMAND} -DTEST=$<TARGET_FILE:${name}> "-DPARTS=${joined}"
        -P ${CMAKE_SOURCE_DIR}/cmake/VornCheckParts.cmake)
      list(APPEND entries ${name}_parts)
    else()
      add_test(NAME ${name} COMMAND ${name})
      set(entries ${name})
    endif()
    set_tests_properties(${entries} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VORN_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data"
      TIMEOUT 300)
  endforeach()
endfunction()

# The static QML plugins have to be imported by name into the final
# executable; one generated file does it for every subsystem module.
function(vorn_add_qml_imports target)
  get_property(plugins GLOBAL PROPERTY VORN_QML_PLUGINS)
  set(lines "")
  foreach(plugin ${plugins})
    string(APPEND lines "Q_IMPORT_QML_PLUGIN(${plugin})\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/qmlimports.cpp CONTENT
"#include \"platform/qmlengine.h\"\n#include <QQmlEngine>\n#include <QtQml/qqmlextensionplugin.h>\n${lines}
namespace vorn {
void prepareQmlEngine(QQmlEngine& engine) { engine.addImportPath(QStringLiteral(\"qrc:/qt/qml\")); }
}\n")
  add_library(${target} STATIC ${CMAKE_BINARY_DIR}/generated/qmlimports.cpp)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC Qt6::Qml)
endfunction()
