# One static library per folder of src/, so that the build itself keeps the includes running one way.
#
# Each folder's README.md says which folders its files may include, on its line "May include: a/, b/." (every
# word ending in "/" on that line names a folder; the first sentence of the line holds them). That line is the
# rule: the library of folder F links the libraries of exactly those folders, PRIVATE, and compiles against an
# include tree of its own that holds F and those folders only (symbolic links into src/), so an include of any
# other folder is "file not found" and the build stops. A header may include what its folder may, so whoever
# may include a folder may include everything that folder may: checked here, at configure time.
#
# feedsmith_layer(NAME [LIBRARIES lib...]) adds the library feedsmith_NAME for src/NAME; LIBRARIES are the outside
# libraries its files use (PRIVATE). FEEDSMITH_LAYERS collects the names; feedsmith_check_layers() checks the
# rule above once every layer is known.

set(FEEDSMITH_LAYER_TREES ${PROJECT_BINARY_DIR}/layers)

# feedsmith_layer_includes(NAME OUT): the folders NAME's README lets it include, itself left out.
function(feedsmith_layer_includes name out)
  set(readme ${PROJECT_SOURCE_DIR}/src/${name}/README.md)
  if(NOT EXISTS ${readme})
    message(FATAL_ERROR "src/${name} has no README.md to say what it may include")
  endif()
  file(STRINGS ${readme} lines REGEX "^May include:")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "src/${name}/README.md needs exactly one line starting \"May include:\"")
  endif()
  # Only the first sentence lists folders; what follows may explain them.
  string(REGEX MATCH "^May include:[^.]*" listed "${lines}")
  string(REGEX MATCHALL "[a-z_]+/" words "${listed}")
  set(folders "")
  foreach(word ${words})
    string(REGEX REPLACE "/$" "" folder "${word}")
    if(NOT folder STREQUAL name)
      list(APPEND folders ${folder})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

function(feedsmith_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "LIBRARIES")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  add_library(feedsmith_${name} STATIC ${sources})
  feedsmith_target_options(feedsmith_${name})

  feedsmith_layer_includes(${name} folders)
  set(tree ${FEEDSMITH_LAYER_TREES}/${name})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${tree})
  foreach(folder ${name} ${folders})
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${folder})
      message(FATAL_ERROR "src/${name}/README.md lets it include ${folder}/, which is no folder of src/")
    endif()
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${tree}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(feedsmith_${name} PRIVATE ${tree} ${PROJECT_BINARY_DIR}/generated)

  set(below "")
  foreach(folder ${folders})
    list(APPEND below feedsmith_${folder})
  endforeach()
  target_link_libraries(feedsmith_${name} PRIVATE ${below} ${layer_LIBRARIES})

  set_property(GLOBAL APPEND PROPERTY FEEDSMITH_LAYERS ${name})
  set_property(GLOBAL PROPERTY FEEDSMITH_LAYER_INCLUDES_${name} ${folders})
endfunction()

# Every folder a layer may include is known, and all that folder may include is open to the layer too.
function(feedsmith_check_layers)
  get_property(layers GLOBAL PROPERTY FEEDSMITH_LAYERS)
  foreach(name ${layers})
    get_property(folders GLOBAL PROPERTY FEEDSMITH_LAYER_INCLUDES_${name})
    foreach(folder ${folders})
      if(NOT folder IN_LIST layers)
        message(FATAL_ERROR "src/${name} may include ${folder}/, which has no library")
      endif()
      if(folder STREQUAL name)
        continue()
      endif()
      get_property(deeper GLOBAL PROPERTY FEEDSMITH_LAYER_INCLUDES_${folder})
      foreach(next ${deeper})
        if(NOT next IN_LIST folders)
          message(FATAL_ERROR "src/${name} may include ${folder}/, whose headers may include ${next}/; "
                              "src/${name}/README.md must allow ${next}/ too")
        endif()
      endforeach()
      # A folder that may include one of its includers is a circle.
      if(name IN_LIST deeper)
        message(FATAL_ERROR "src/${name} and src/${folder} may include each other")
      endif()
    endforeach()
  endforeach()
  set(FEEDSMITH_LAYERS ${layers} PARENT_SCOPE)
endfunction()
