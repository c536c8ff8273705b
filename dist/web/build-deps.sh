#!/usr/bin/env bash
# Builds the libraries the game decodes its data with (zlib, libpng, libjpeg,
# libogg, libvorbis) for the web, from Debian's own source packages, into
# PREFIX/{include,lib}. Sources come through `apt-get source` (a deb-src entry
# for the running suite is added when missing); nothing else is downloaded.
#   dist/web/build-deps.sh WORKDIR PREFIX
set -euo pipefail
work=$(realpath -m "$1")
prefix=$(realpath -m "$2")
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
stamp="$prefix/.built-2"
[ -f "$stamp" ] && exit 0
mkdir -p "$work" "$prefix/include" "$prefix/lib"
cd "$work"

ensure_deb_src() {
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    [ "$(id -u)" -eq 0 ] || { echo "build-deps: add a deb-src entry for this suite (apt-get source needs one)"; exit 1; }
    . /etc/os-release
    cat > /etc/apt/sources.list.d/quillmarsh-web-src.sources <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $VERSION_CODENAME
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    apt-get update -qq
  fi
}

# Unpacks a source package with Debian's patches applied; prints its folder.
unpack() {
  local name=$1
  if ! ls -d "$work/$name"-src >/dev/null 2>&1; then
    if ! ls "$work"/"${name}"_*.dsc >/dev/null 2>&1; then
      ensure_deb_src
      (cd "$work" && apt-get source --download-only "$name" >/dev/null 2>&1)
    fi
    local dsc
    dsc=$(ls "$work"/"${name}"_*.dsc | head -n1)
    rm -rf "$work/$name-src.tmp"
    dpkg-source --no-check -x "$dsc" "$work/$name-src.tmp" >/dev/null
    mv "$work/$name-src.tmp" "$work/$name-src"
  fi
  echo "$work/$name-src"
}

CFLAGS=(-O2)
# Compiles the given C files of folder $1 into static library $2.
compile_lib() {
  local dir=$1 lib=$2; shift 2
  local objs=() f o
  mkdir -p "$work/obj/$lib"
  for f in "$@"; do
    o="$work/obj/$lib/$(basename "${f%.c}").o"
    emcc "${CFLAGS[@]}" "${INCS[@]}" -c "$dir/$f" -o "$o"
    objs+=("$o")
  done
  rm -f "$prefix/lib/$lib"
  emar rcs "$prefix/lib/$lib" "${objs[@]}"
}

# zlib
z=$(unpack zlib)
INCS=(-I"$z" -DZ_HAVE_UNISTD_H)
compile_lib "$z" libz.a adler32.c compress.c crc32.c deflate.c \
  infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
cp "$z/zlib.h" "$z/zconf.h" "$prefix/include/"

# libpng (the configuration the upstream build ships for plain builds)
p=$(unpack libpng1.6)
cp "$p/scripts/pnglibconf.h.prebuilt" "$p/pnglibconf.h"
INCS=(-I"$p" -I"$prefix/include" -DPNG_ARM_NEON_OPT=0)
compile_lib "$p" libpng.a png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c \
  pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c
cp "$p/png.h" "$p/pngconf.h" "$p/pnglibconf.h" "$prefix/include/"

# libogg
o=$(unpack libogg)
cat > "$o/include/ogg/config_types.h" <<'H'
#ifndef __CONFIG_TYPES_H__
#define __CONFIG_TYPES_H__
#include <stdint.h>
typedef int16_t ogg_int16_t;
typedef uint16_t ogg_uint16_t;
typedef int32_t ogg_int32_t;
typedef uint32_t ogg_uint32_t;
typedef int64_t ogg_int64_t;
typedef uint64_t ogg_uint64_t;
#endif
H
INCS=(-I"$o/include")
compile_lib "$o/src" libogg.a bitwise.c framing.c
mkdir -p "$prefix/include/ogg"
cp "$o"/include/ogg/{ogg.h,os_types.h,config_types.h} "$prefix/include/ogg/"

# libvorbis and vorbisfile
v=$(unpack libvorbis)
INCS=(-I"$v/include" -I"$v/lib" -I"$prefix/include")
compile_lib "$v/lib" libvorbis.a mdct.c smallft.c block.c envelope.c window.c lsp.c lpc.c analysis.c \
  synthesis.c psy.c info.c floor1.c floor0.c res0.c mapping0.c registry.c codebook.c sharedbook.c \
  lookup.c bitrate.c
compile_lib "$v/lib" libvorbisfile.a vorbisfile.c
mkdir -p "$prefix/include/vorbis"
cp "$v"/include/vorbis/{codec.h,vorbisfile.h} "$prefix/include/vorbis/"

# libjpeg (the turbo build, without its SIMD parts)
j=$(unpack libjpeg-turbo)
rm -rf "$work/jpeg-build"
emcmake cmake -S "$j" -B "$work/jpeg-build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF \
  -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_INCLUDEDIR=include >/dev/null
# Its type-size probe misreads the web's 32-bit size_t.
sed -i 's/^#define SIZEOF_SIZE_T .*/#define SIZEOF_SIZE_T  4/' "$work/jpeg-build/jconfigint.h"
cmake --build "$work/jpeg-build" --target jpeg-static >/dev/null
cp "$work/jpeg-build/libjpeg.a" "$prefix/lib/"
cp "$j/jpeglib.h" "$j/jmorecfg.h" "$j/jerror.h" "$work/jpeg-build/jconfig.h" "$prefix/include/"

touch "$stamp"
