# Third-party libraries from Debian's packages.

find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(fmt REQUIRED)
find_package(range-v3 REQUIRED)
find_package(Microsoft.GSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)

# Debian's JUCE is built without its bundled codecs; link the system libraries in their place.
pkg_check_modules(TESSEL_CODECS REQUIRED IMPORTED_TARGET libpng libjpeg flac vorbisenc vorbisfile vorbis ogg)
pkg_check_modules(TESSEL_LINUX_DEPS REQUIRED IMPORTED_TARGET alsa freetype2 fontconfig x11 xext xtst xi xkbcommon)
# HTTP and HTTPS for the usage statistics and the update check.
pkg_check_modules(TESSEL_CURL REQUIRED IMPORTED_TARGET libcurl)
# The parser of every XML text that comes from outside (BoundedXml).
pkg_check_modules(TESSEL_EXPAT REQUIRED IMPORTED_TARGET expat)

# The include-edge check between layers (tools/check-layers.py) runs on Python.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
