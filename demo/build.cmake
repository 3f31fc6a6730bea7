# Builds a game folder from SRC/game: the demo's story or the feature game of
# the end-to-end tests, both on the same data. The scripts (Shift-JIS text)
# are packed into the archive "Tavo_Sys.fpk" with the packing tool PACK;
# without it, or with LOOSE on, they are also copied as loose files (the
# engine reads an archive's copy first wherever both exist).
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

# The pictures are drawn by the picture tool PICS (again only when the tool
# changed) and packed into "Tavo_Grp.fpk"; without the packing tool, or with
# LOOSE on, they also lie loose under Graph\.
if(PICS)
  set(pics ${OUT}-pictures)
  if(NOT EXISTS ${pics}/bg.FBX OR NOT EXISTS ${pics}/face01.FBX OR NOT EXISTS ${pics}/mppos000.BMP OR NOT EXISTS ${pics}/bgroom.FBX OR ${PICS} IS_NEWER_THAN ${pics}/bg.FBX)
    file(MAKE_DIRECTORY ${pics})
    execute_process(COMMAND ${PICS} ${pics} RESULT_VARIABLE drawn)
    if(NOT drawn EQUAL 0)
      message(FATAL_ERROR "drawing the demo pictures failed")
    endif()
  endif()
  file(GLOB pictures ${pics}/*.BMP ${pics}/*.FBX)
  list(SORT pictures)
  if(PACK)
    execute_process(COMMAND ${PACK} ${OUT}/Tavo_Grp.fpk ${pictures} RESULT_VARIABLE packed)
    if(NOT packed EQUAL 0)
      message(FATAL_ERROR "packing the demo pictures failed")
    endif()
  endif()
  if(NOT PACK OR LOOSE)
    file(COPY ${pictures} DESTINATION ${OUT}/Graph)
  else()
    file(REMOVE_RECURSE ${OUT}/Graph)
  endif()
endif()

# The mouse cursor, found by the cursor search as "Cursor\demo.ANI".
if(CURSOR)
  file(MAKE_DIRECTORY ${OUT}/Cursor)
  execute_process(COMMAND ${CURSOR} ${OUT}/Cursor/demo.ANI RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "writing the demo cursor failed")
  endif()
endif()

# The sound effects, packed into "Tavo_Snd.fpk": "SEdemo" (a one-second tone
# the feature game plays) and "SEcmove" (the short cursor-move sound the
# engine loads at start-up, heard when a button lights up).
if(WAVE AND PACK)
  set(snd ${OUT}/.sound-work)
  file(MAKE_DIRECTORY ${snd})
  execute_process(COMMAND ${WAVE} ${snd}/SEdemo.WAV 660 1000 RESULT_VARIABLE made1)
  execute_process(COMMAND ${WAVE} ${snd}/SEcmove.WAV 1320 40 RESULT_VARIABLE made2)
  if(NOT made1 EQUAL 0 OR NOT made2 EQUAL 0)
    message(FATAL_ERROR "writing the demo sounds failed")
  endif()
  execute_process(COMMAND ${PACK} ${OUT}/Tavo_Snd.fpk ${snd}/SEcmove.WAV ${snd}/SEdemo.WAV RESULT_VARIABLE packed)
  file(REMOVE_RECURSE ${snd})
  if(NOT packed EQUAL 0)
    message(FATAL_ERROR "packing the demo sounds failed")
  endif()
endif()

# The voices, packed into "Tavo_Voc.fpk": short tones named like voice files,
# "90_00001" and "90_00002" for the feature game's system voices on channel
# 7, "01_00001" and "01_00002" for the lines of character 1 that the story
# voices.
if(WAVE AND PACK)
  set(voc ${OUT}/.voice-work)
  file(MAKE_DIRECTORY ${voc})
  execute_process(COMMAND ${WAVE} ${voc}/90_00001.WAV 440 1500 RESULT_VARIABLE made1)
  execute_process(COMMAND ${WAVE} ${voc}/90_00002.WAV 550 1500 RESULT_VARIABLE made2)
  execute_process(COMMAND ${WAVE} ${voc}/01_00001.WAV 520 1200 RESULT_VARIABLE made3)
  execute_process(COMMAND ${WAVE} ${voc}/01_00002.WAV 600 900 RESULT_VARIABLE made4)
  if(NOT made1 EQUAL 0 OR NOT made2 EQUAL 0 OR NOT made3 EQUAL 0 OR NOT made4 EQUAL 0)
    message(FATAL_ERROR "writing the demo voices failed")
  endif()
  execute_process(COMMAND ${PACK} ${OUT}/Tavo_Voc.fpk ${voc}/01_00001.WAV ${voc}/01_00002.WAV ${voc}/90_00001.WAV ${voc}/90_00002.WAV RESULT_VARIABLE packed)
  file(REMOVE_RECURSE ${voc})
  if(NOT packed EQUAL 0)
    message(FATAL_ERROR "packing the demo voices failed")
  endif()
endif()

# The background music, packed into "Tavo_Bgm.fpk": "demo_bgm.ogg", an
# eight-second tune the story streams (written again only when the tool
# changed).
if(OGG AND PACK)
  set(bgm ${OUT}-music)
  if(NOT EXISTS ${bgm}/demo_bgm.ogg OR ${OGG} IS_NEWER_THAN ${bgm}/demo_bgm.ogg)
    file(MAKE_DIRECTORY ${bgm})
    execute_process(COMMAND ${OGG} ${bgm}/demo_bgm.ogg 8 RESULT_VARIABLE made)
    if(NOT made EQUAL 0)
      message(FATAL_ERROR "writing the demo music failed")
    endif()
  endif()
  execute_process(COMMAND ${PACK} ${OUT}/Tavo_Bgm.fpk ${bgm}/demo_bgm.ogg RESULT_VARIABLE packed)
  if(NOT packed EQUAL 0)
    message(FATAL_ERROR "packing the demo music failed")
  endif()
endif()

# The movie: "Movie\demo.mpg", one second (25 frames) of 160 x 120 that the
# feature game plays, loose as movies always are. Made again only when the
# tool changed.
if(MOVIE)
  if(NOT EXISTS ${OUT}/Movie/demo.mpg OR ${MOVIE} IS_NEWER_THAN ${OUT}/Movie/demo.mpg)
    file(MAKE_DIRECTORY ${OUT}/Movie)
    execute_process(COMMAND ${MOVIE} ${OUT}/Movie/demo.mpg 160 120 25 25 RESULT_VARIABLE made)
    if(NOT made EQUAL 0)
      message(FATAL_ERROR "writing the demo movie failed")
    endif()
  endif()
endif()
