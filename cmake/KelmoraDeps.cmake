# Third-party libraries, found once for every component.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(Freetype REQUIRED)
find_package(CURL REQUIRED)
# Base64 of the SDK's image cache; the tests' https server.
find_package(OpenSSL REQUIRED)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# Device ids of the publisher SDK.
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV1 REQUIRED IMPORTED_TARGET glesv1_cm)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbis ogg)
# Savegame chunks deflate and inflate through libdeflate (standard zlib streams).
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
find_path(STB_INCLUDE_DIR stb/stb_vorbis.h PATHS /usr/include REQUIRED)
find_library(STB_LIBRARY stb REQUIRED)
find_package(GTest)
find_package(benchmark)
# The tests' loopback HTTP servers.
pkg_check_modules(HTTPLIB IMPORTED_TARGET cpp-httplib)
# The community server's storage and its digests, password hashes and random tokens.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
find_package(OpenSSL REQUIRED)
