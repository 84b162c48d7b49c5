# Copies the data folder into the game folder (changed files only) and makes
# the folders the game writes into.
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*)
foreach(f IN LISTS files)
  if(f STREQUAL "CMakeLists.txt")
    continue()
  endif()
  get_filename_component(dir ${DST}/${f} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(COPY_FILE ${SRC}/${f} ${DST}/${f} ONLY_IF_DIFFERENT)
endforeach()
foreach(d IN LISTS DIRS)
  file(MAKE_DIRECTORY ${DST}/${d})
endforeach()
