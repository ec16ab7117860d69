# Compiles one-line files that include a header, each with one layer's include
# directories only (as its library compiles): a header of the layer or below
# must compile, one of a layer above or beside must fail, so that an include
# that points the wrong way fails the build itself.
#   cmake -DCXX=... -DWORK=... -DINC_<target>=<dirs> ... -P PlantedInclude.cmake
set(cases
  "virmal_base|base/ParseWhole.h|compiles"
  "virmal_base|world/World.h|fails"
  "virmal_world|world/World.h|compiles"
  "virmal_world|log/EventLog.h|fails"
  "virmal_view|log/EventLog.h|compiles"
  "virmal_view|combat/Combat.h|fails"
  "virmal_view|driver/RunLoop.h|fails"
  "virmal_driver|view/View.h|compiles"
  "virmal_driver|shell/Options.h|fails"
  "virmal_sweep|driver/RunLoop.h|compiles"
  "virmal_sweep|shell/Headless.h|fails")
file(MAKE_DIRECTORY ${WORK})
set(failed "")
set(n 0)
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 target)
  list(GET parts 1 header)
  list(GET parts 2 expected)
  set(flags "")
  foreach(dir ${INC_${target}})
    list(APPEND flags "-I${dir}")
  endforeach()
  math(EXPR n "${n} + 1")
  set(source ${WORK}/planted-${n}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${source}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    set(got compiles)
  elseif(err MATCHES "${header}: No such file")
    set(got fails)
  else()
    set(got "fails otherwise: ${err}")
  endif()
  if(got STREQUAL expected)
    message(STATUS "${target} including ${header}: ${got}, as it should")
  else()
    string(APPEND failed "${target} including ${header}: ${got}, expected it ${expected}\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
