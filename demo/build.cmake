# Builds the demo game folder. The scripts (Shift-JIS text) are packed into
# the archive "Tavo_Sys.fpk" with the packing tool PACK; without it, or with
# LOOSE on, they are also copied as loose files (the engine reads an
# archive's copy first wherever both exist).
file(MAKE_DIRECTORY ${OUT})
file(GLOB scripts ${SRC}/game/*.gks)
list(SORT scripts)
if(PACK)
  execute_process(COMMAND ${PACK} ${OUT}/Tavo_Sys.fpk ${scripts} RESULT_VARIABLE packed)
  if(NOT packed EQUAL 0)
    message(FATAL_ERROR "packing the demo scripts failed")
  endif()
endif()
foreach(s ${scripts})
  get_filename_component(n ${s} NAME)
  if(NOT PACK OR LOOSE)
    configure_file(${s} ${OUT}/${n} COPYONLY)
  else()
    file(REMOVE ${OUT}/${n})
  endif()
endforeach()
