# Every arrow points down: no source file includes a header of a folder above its own, and
# no library or program links a library of a folder above its own. Folders of one rank are
# peers and do not reach each other either.
#   cmake -DSOURCE_DIR=<tree> -P tests/layers/CheckLayers.cmake
# Prints each upward arrow, "file: folder -> folder", and fails when there is one.

# The layers, bottom first: "folder=rank".
set(layers
  files=0
  decode=1 cycle=1
  graph=2 metrics=2
  history=3 settings=3
  core=4
  app=5 tools/report=5 tools/device-sim=5)
# Each library of the project and the folder it is made in.
set(libraries
  gx_files=files gx_decode=decode gx_cycle=cycle gx_graph=graph gx_metrics=metrics
  gx_history=history gx_settings=settings gx_core=core gx_front=app gx_windows=app
  gx_report_args=tools/report)
# Test folders held to a layer: their sources include, and their targets link, only that
# layer and the ones below it (and the tests' own libraries, which are listed below).
set(test_layers tests/core=4 tests/settings=3)
# The tests' own libraries that stay below the windows, and the layer each one needs.
set(test_libraries gx_rig=5 gx_test_main=5 gx_core_rig=4 gx_test_support=0 gx_test_core_main=0 gx_loopback_servers=0
  gx_raw_sockets=0 gx_log_maker=3 gx_jpeg_readback=2 gx_sim_process=0)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "give -DSOURCE_DIR=<the source tree>")
endif()

foreach(entry IN LISTS layers)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 folder)
  list(GET pair 1 rank)
  set(rank_of_${folder} ${rank})
  list(APPEND folders ${folder})
endforeach()
foreach(entry IN LISTS libraries)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 lib)
  list(GET pair 1 folder)
  set(folder_of_${lib} ${folder})
endforeach()
foreach(entry IN LISTS test_libraries)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 lib)
  list(GET pair 1 rank)
  set(test_rank_of_${lib} ${rank})
endforeach()

set(arrows "")

# An arrow from a file of folder `from` (held to rank from_rank) to folder `to`.
function(check_arrow file from from_rank to)
  if(to STREQUAL from)
    return()
  endif()
  if(NOT DEFINED rank_of_${to})
    return() # not a layered folder: a system header, the generated version, a test helper
  endif()
  if(NOT rank_of_${to} LESS from_rank)
    set(arrows "${arrows}  ${file}: ${from} -> ${to}\n" PARENT_SCOPE)
  endif()
endfunction()

# The layered folder a quoted include names: the longest folder its path starts with.
function(folder_of_include path out)
  set(best "")
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${folder}/")
      string(LENGTH "${best}" nbest)
      if(n GREATER nbest)
        set(best ${folder})
      endif()
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

function(check_folder folder rank)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false
    "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH rel "${SOURCE_DIR}" "${source}")
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
      folder_of_include("${path}" to)
      if(to)
        check_arrow("${rel}" "${folder}" ${rank} "${to}")
      endif()
    endforeach()
  endforeach()
  file(GLOB_RECURSE cmakes LIST_DIRECTORIES false
    "${SOURCE_DIR}/${folder}/CMakeLists.txt" "${SOURCE_DIR}/${folder}/*.cmake")
  foreach(cmake IN LISTS cmakes)
    file(RELATIVE_PATH rel "${SOURCE_DIR}" "${cmake}")
    file(READ "${cmake}" text)
    # Every library named in a link call or a test's LIBS list.
    string(REGEX MATCHALL "gx_[a-z0-9_]+" names "${text}")
    foreach(name IN LISTS names)
      if(DEFINED folder_of_${name})
        check_arrow("${rel}" "${folder}" ${rank} "${folder_of_${name}}")
      elseif(DEFINED test_rank_of_${name})
        if(NOT test_rank_of_${name} LESS rank)
          set(arrows "${arrows}  ${rel}: ${folder} -> ${name}\n")
        endif()
      endif()
    endforeach()
  endforeach()
  set(arrows "${arrows}" PARENT_SCOPE)
endfunction()

foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${SOURCE_DIR}/${folder}")
    # A folder reaches its peers no more than the layers above: rank + 1 would allow peers.
    check_folder(${folder} ${rank_of_${folder}})
  endif()
endforeach()

# A test folder held to a layer may use that layer itself.
foreach(entry IN LISTS test_layers)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 folder)
  list(GET pair 1 rank)
  if(IS_DIRECTORY "${SOURCE_DIR}/${folder}")
    math(EXPR above "${rank} + 1")
    check_folder(${folder} ${above})
    # Each test program there is one without widgets.
    file(GLOB_RECURSE cmakes LIST_DIRECTORIES false
      "${SOURCE_DIR}/${folder}/CMakeLists.txt" "${SOURCE_DIR}/${folder}/*.cmake")
    foreach(cmake IN LISTS cmakes)
      file(RELATIVE_PATH rel "${SOURCE_DIR}" "${cmake}")
      file(READ "${cmake}" text)
      string(REGEX MATCHALL "gx_add_test\\([^)]*\\)" calls "${text}")
      foreach(call IN LISTS calls)
        if(NOT call MATCHES "NO_WIDGETS")
          string(REGEX MATCH "gx_add_test\\([a-z0-9_]+" head "${call}")
          set(arrows "${arrows}  ${rel}: ${folder} -> Qt Widgets (${head} without NO_WIDGETS)\n")
        endif()
      endforeach()
    endforeach()
  endif()
endforeach()

if(arrows)
  message(FATAL_ERROR "Arrows that point up or across a layer:\n${arrows}")
endif()
message(STATUS "Every arrow points down.")
