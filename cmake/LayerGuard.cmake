# Only src/platform/ talks to the platform's libraries. Their headers sit in
# the compiler's own search path (/usr/include and the multiarch folder), where
# an include resolves from any file whatever the targets link, so linking them
# PRIVATE to the platform library alone does not keep the rule. This builds a
# folder holding a stand-in for every header of those libraries, each one
# #error line naming the rule; the targets outside platform put it first in
# their search path (tavo_guard_layers), so such an include stops the build.

set(TAVO_LAYER_GUARD_DIR ${CMAKE_BINARY_DIR}/layer-guard)
set(TAVO_LAYER_GUARD_RULE
    "SDL, FFmpeg, FreeType, fontconfig, Vorbis, libpng and iconv are included only in src/platform/; reach them through its functions")

set(_guard_headers "")
# Every header under root/sub (recursive).
macro(_guard_folder root sub)
  if(EXISTS "${root}/${sub}")
    file(GLOB_RECURSE _found RELATIVE ${root} ${root}/${sub}/*)
    list(APPEND _guard_headers ${_found})
  endif()
endmacro()
# The headers of root matching the pattern, as top-level names.
macro(_guard_files root pattern)
  if(EXISTS "${root}")
    file(GLOB _found RELATIVE ${root} ${root}/${pattern})
    list(APPEND _guard_headers ${_found})
  endif()
endmacro()

find_path(TAVO_SDL2_ROOT SDL2/SDL.h)
_guard_folder(${TAVO_SDL2_ROOT} SDL2)
_guard_files(${TAVO_SDL2_ROOT}/SDL2 "SDL*.h")  # <SDL.h> as SDL's own flags spell it
find_path(TAVO_FFMPEG_ROOT libavcodec/avcodec.h)
foreach(lib libavcodec libavformat libavutil libavdevice libavfilter libswscale libswresample libpostproc)
  _guard_folder(${TAVO_FFMPEG_ROOT} ${lib})
endforeach()
find_path(TAVO_FREETYPE_ROOT freetype2/ft2build.h)
_guard_folder(${TAVO_FREETYPE_ROOT} freetype2)
_guard_files(${TAVO_FREETYPE_ROOT}/freetype2 "ft2build.h")
_guard_folder(${TAVO_FREETYPE_ROOT}/freetype2 freetype)
find_path(TAVO_FONTCONFIG_ROOT fontconfig/fontconfig.h)
_guard_folder(${TAVO_FONTCONFIG_ROOT} fontconfig)
find_path(TAVO_VORBIS_ROOT vorbis/vorbisfile.h)
_guard_folder(${TAVO_VORBIS_ROOT} vorbis)
_guard_folder(${TAVO_VORBIS_ROOT} ogg)
find_path(TAVO_PNG_ROOT png.h)
_guard_files(${TAVO_PNG_ROOT} "png*.h")
_guard_folder(${TAVO_PNG_ROOT} libpng)
_guard_folder(${TAVO_PNG_ROOT} libpng16)
find_path(TAVO_ICONV_ROOT iconv.h)
_guard_files(${TAVO_ICONV_ROOT} "iconv.h")
# The names the rule is about, whether or not this machine has them.
list(APPEND _guard_headers SDL2/SDL.h SDL.h ft2build.h freetype/freetype.h fontconfig/fontconfig.h
     vorbis/vorbisfile.h libavcodec/avcodec.h libavformat/avformat.h png.h iconv.h)
list(REMOVE_DUPLICATES _guard_headers)

# Written again only when the list or the rule changes.
string(MD5 _guard_stamp "${TAVO_LAYER_GUARD_RULE};${_guard_headers}")
set(_guard_stamp_file ${TAVO_LAYER_GUARD_DIR}/.stamp)
set(_guard_old "")
if(EXISTS ${_guard_stamp_file})
  file(READ ${_guard_stamp_file} _guard_old)
endif()
if(NOT _guard_old STREQUAL _guard_stamp)
  file(REMOVE_RECURSE ${TAVO_LAYER_GUARD_DIR})
  foreach(h ${_guard_headers})
    file(WRITE ${TAVO_LAYER_GUARD_DIR}/${h} "#error \"<${h}>: ${TAVO_LAYER_GUARD_RULE}\"\n")
  endforeach()
  file(WRITE ${_guard_stamp_file} ${_guard_stamp})
endif()

# Puts the stand-ins first in the target's own search path (not in that of
# the targets linking it).
function(tavo_guard_layers target)
  target_include_directories(${target} BEFORE PRIVATE ${TAVO_LAYER_GUARD_DIR})
endfunction()
