# Makes OUT/run, a directory a renderer can be started in: OUT/run/shaders
# holds the program's shaders, with the files of the directory OVERRIDES (if
# given) in place of theirs, and OUT/resources points at the real resources,
# so that the renderer's relative paths find everything it reads. A baseline
# of the frame benchmark runs there beside the program's own shaders. The
# scripts that include it rewrite the lighting shader or its libraries with
# rewrite_shader, below.
#   cmake -DSOURCE=<checkout> -DOUT=<dir> [-DOVERRIDES=<dir>] -P VariantRun.cmake
file(REMOVE_RECURSE "${OUT}/run")
file(MAKE_DIRECTORY "${OUT}/run")
file(COPY "${SOURCE}/shaders" DESTINATION "${OUT}/run")
if(DEFINED OVERRIDES)
  # Not file(COPY), which passes over a file whose copy has the same time
  # stamp, as a checkout can give the program's file and its replacement.
  file(GLOB replacements "${OVERRIDES}/*")
  foreach(replacement ${replacements})
    get_filename_component(name "${replacement}" NAME)
    file(COPY_FILE "${replacement}" "${OUT}/run/shaders/${name}")
  endforeach()
endif()
if(NOT EXISTS "${OUT}/resources")
  file(CREATE_LINK "${SOURCE}/resources" "${OUT}/resources" SYMBOLIC)
endif()

# Replaces `from` with `to` in OUT/run/shaders/<name> (the lighting shader
# or one of the libraries it splices in) and sets `text` to the result. Where
# the file no longer holds `from`, the rewrite does not apply: the lighting
# shader is removed, so that the variant is left out of the run, and `text`
# is left undefined.
function(rewrite_shader name from to)
  set(path "${OUT}/run/shaders/${name}")
  file(READ "${path}" source)
  string(FIND "${source}" "${from}" at)
  if(at LESS 0)
    file(REMOVE "${OUT}/run/shaders/lighting.frag")
    message(STATUS "${name}: \"${from}\" not found, no variant in ${OUT}")
    unset(text PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "${from}" "${to}" source "${source}")
  file(WRITE "${path}" "${source}")
  set(text "${source}" PARENT_SCOPE)
endfunction()
