# The web build (Emscripten): the libraries come from QM_WEB_DEPS, built from
# Debian's source packages by dist/web/build-deps.sh; the data set is the one
# the desktop build packs (QM_WEB_DATA).
set(QM_WEB_DEPS "${PROJECT_SOURCE_DIR}/build/web-deps" CACHE PATH "Libraries built for the web")
set(QM_WEB_DATA "${PROJECT_SOURCE_DIR}/build/run/data.zq" CACHE FILEPATH "The packed data set")

function(qm_web_library name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(files)
  foreach(lib IN LISTS ARGN)
    list(APPEND files "${QM_WEB_DEPS}/lib/${lib}")
  endforeach()
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${QM_WEB_DEPS}/include"
    INTERFACE_LINK_LIBRARIES "${files}")
endfunction()

qm_web_library(ZLIB::ZLIB libz.a)
qm_web_library(PNG::PNG libpng.a libz.a)
qm_web_library(JPEG::JPEG libjpeg.a)
qm_web_library(PkgConfig::VORBIS libvorbisfile.a libvorbis.a libogg.a)
