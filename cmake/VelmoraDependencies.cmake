# Third-party libraries, all from Debian packages (see scripts/deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(PNG16 REQUIRED IMPORTED_TARGET libpng16)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# The window layer answers Xlib's errors and lost connections under SDL's
# X11 driver itself: Xlib's own answer ends the program.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(OPENGL REQUIRED IMPORTED_TARGET opengl)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
# The Ogg pages are read before vorbisfile sees them, with libogg's checksum.
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
# Tests only: they encode small Ogg Vorbis files to decode.
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
# The demo data generator encodes its MP3 music track.
pkg_check_modules(LAME REQUIRED IMPORTED_TARGET lame)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)

add_library(velmora::lua ALIAS PkgConfig::LUA51)
add_library(velmora::png ALIAS PkgConfig::PNG16)
add_library(velmora::jpeg ALIAS PkgConfig::JPEG)
add_library(velmora::sdl2 ALIAS PkgConfig::SDL2)
add_library(velmora::x11 ALIAS PkgConfig::X11)
add_library(velmora::opengl INTERFACE IMPORTED)
target_link_libraries(velmora::opengl INTERFACE PkgConfig::OPENGL PkgConfig::EGL)
add_library(velmora::openal ALIAS PkgConfig::OPENAL)
add_library(velmora::vorbisfile ALIAS PkgConfig::VORBISFILE)
add_library(velmora::ogg ALIAS PkgConfig::OGG)
add_library(velmora::vorbisenc ALIAS PkgConfig::VORBISENC)
add_library(velmora::lame ALIAS PkgConfig::LAME)
add_library(velmora::freetype INTERFACE IMPORTED)
target_link_libraries(velmora::freetype INTERFACE PkgConfig::FREETYPE PkgConfig::FONTCONFIG)
add_library(velmora::ffmpeg ALIAS PkgConfig::FFMPEG)
# The movie layer opens FFmpeg when it plays a movie: it compiles against the
# headers and links nothing of it.
add_library(velmora::ffmpeg_headers INTERFACE IMPORTED)
target_include_directories(velmora::ffmpeg_headers INTERFACE ${FFMPEG_INCLUDE_DIRS})
target_link_libraries(velmora::ffmpeg_headers INTERFACE ${CMAKE_DL_LIBS})

# libsquish's pkg-config file is broken on Debian 12: find the library itself.
find_library(SQUISH_LIBRARY NAMES squish REQUIRED)
find_path(SQUISH_INCLUDE_DIR NAMES squish.h REQUIRED)
add_library(velmora::squish UNKNOWN IMPORTED)
set_target_properties(velmora::squish PROPERTIES
  IMPORTED_LOCATION ${SQUISH_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${SQUISH_INCLUDE_DIR})
