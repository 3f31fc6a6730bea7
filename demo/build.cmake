# Builds the demo game folder: the scripts are copied as they are (Shift-JIS text).
file(MAKE_DIRECTORY ${OUT})
file(GLOB scripts ${SRC}/game/*.gks)
foreach(s ${scripts})
  get_filename_component(n ${s} NAME)
  configure_file(${s} ${OUT}/${n} COPYONLY)
endforeach()
