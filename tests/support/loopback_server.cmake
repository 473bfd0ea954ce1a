# The loopback HTTP server library (loopback_server.h), over cpp-httplib. Included by the
# tests' support folder and by tools that serve on it.
include_guard(GLOBAL)
add_library(kelmora_loopback_server STATIC ${CMAKE_CURRENT_LIST_DIR}/loopback_server.cpp)
target_include_directories(kelmora_loopback_server PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kelmora_loopback_server PUBLIC Threads::Threads PRIVATE PkgConfig::HTTPLIB)
