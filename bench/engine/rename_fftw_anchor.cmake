# Copies the FFTW yardstick's static library with every symbol it defines under the fftwf_
# prefix renamed to anchor_fftwf_, so that the benchmark can link it beside the packaged
# FFTW (which defines the same names).
# Inputs: NM, OBJCOPY, IN (libfftw3f.a of the yardstick), OUT (renamed copy).
execute_process(COMMAND ${NM} --defined-only -g ${IN}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${IN}")
endif()
string(REGEX MATCHALL "[ \t]fftwf_[A-Za-z0-9_]+" names "${symbols}")
list(TRANSFORM names STRIP)
list(REMOVE_DUPLICATES names)
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "${IN} defines no fftwf_ symbols")
endif()
set(map "")
foreach(name IN LISTS names)
  string(APPEND map "${name} anchor_${name}\n")
endforeach()
file(WRITE ${OUT}.map "${map}")
execute_process(COMMAND ${OBJCOPY} --redefine-syms=${OUT}.map ${IN} ${OUT}
                RESULT_VARIABLE objcopy_result)
if(NOT objcopy_result EQUAL 0)
  message(FATAL_ERROR "objcopy failed on ${IN}")
endif()
