# A library is made of folders, and a folder is made of every source file in it.

# Declares the target <name>, which holds precompiled HEADERS, and the interface <name>Uses, which
# carries what they were compiled against. Whoever reuses the headers must link the same interface.
function(tovra_precompiled name)
    cmake_parse_arguments(arg "" "" "USES;HEADERS" ${ARGN})
    add_library(${name}Uses INTERFACE)
    target_link_libraries(${name}Uses INTERFACE ${arg_USES})
    file(CONFIGURE OUTPUT ${name}.cpp CONTENT "")
    add_library(${name} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    target_link_libraries(${name} PRIVATE ${name}Uses)
    target_precompile_headers(${name} PRIVATE ${arg_HEADERS})
endfunction()

function(tovra_use_precompiled target precompiled)
    target_link_libraries(${target} PRIVATE ${precompiled}Uses)
    target_precompile_headers(${target} REUSE_FROM ${precompiled})
endfunction()

# Declares an empty static library whose folders compile with the given precompiled headers.
function(tovra_library name precompiled)
    add_library(${name} STATIC)
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX TOVRA_PRECOMPILED ${precompiled})
    target_link_libraries(${name} PUBLIC ${precompiled}Uses ${ARGN})
endfunction()

# Compiles the current folder into <library>. Further arguments are libraries that only this folder needs.
# The folder's own target is named <library><Folder>.
function(tovra_folder library)
    cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME folder)
    set(target ${library}${folder})
    file(GLOB sources CONFIGURE_DEPENDS *.cpp *.h)
    add_library(${target} OBJECT ${sources})
    set_target_properties(${target} PROPERTIES AUTOMOC ON LINKER_LANGUAGE CXX)
    # moc would otherwise overlook a header that the glob has newly found.
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    get_target_property(precompiled ${library} TOVRA_PRECOMPILED)
    tovra_use_precompiled(${target} ${precompiled})
    target_link_libraries(${target} PRIVATE ${ARGN})
    target_sources(${library} PRIVATE $<TARGET_OBJECTS:${target}>)
    target_link_libraries(${library} PRIVATE ${ARGN})
endfunction()

# Adds every subfolder that has a CMakeLists.txt.
function(tovra_add_folders)
    file(GLOB lists CONFIGURE_DEPENDS */CMakeLists.txt)
    foreach(list IN LISTS lists)
        cmake_path(GET list PARENT_PATH folder)
        add_subdirectory(${folder})
    endforeach()
endfunction()

set(TOVRA_CORE_HEADERS
    <algorithm> <array> <chrono> <functional> <map> <memory> <mutex> <optional> <ranges> <set> <span> <stop_token>
    <thread> <variant> <vector>
    <QDateTime> <QDir> <QFile> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QMap> <QObject> <QPointer>
    <QRegularExpression> <QSet> <QString> <QStringList> <QTimer> <QUrl> <QUuid>)
set(TOVRA_WIDGET_HEADERS ${TOVRA_CORE_HEADERS}
    <QAction> <QApplication> <QBoxLayout> <QCheckBox> <QComboBox> <QDialog> <QKeyEvent> <QLabel> <QLineEdit>
    <QListView> <QMenu> <QPainter> <QPlainTextEdit> <QPushButton> <QStyledItemDelegate> <QToolButton> <QWidget>)
