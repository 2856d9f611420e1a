# Crash-log support for executables.
#
# crashlog_instrument(<target>)
#   Compiles <target> so that its frames can be walked and named: line tables (-g), frame
#   pointers, and exceptions from faulting instructions. Apply it to every library whose code
#   should appear in call stacks (tail calls are kept as calls so that no frame goes missing).
#
# crashlog_embed_map(<target>)
#   Instruments the executable <target> and, after each link, writes its link map
#   (<target file>.map, and compressed <target file>.mapz) and adds the compressed map to the
#   executable as the section "MAPFILE".

function(crashlog_instrument target)
  target_compile_options(${target} PRIVATE -g -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer
    -fno-shrink-wrap -fno-optimize-sibling-calls -fnon-call-exceptions)
endfunction()

function(crashlog_embed_map target)
  crashlog_instrument(${target})
  set(program $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND crashlog_mapgen --nm ${CMAKE_NM} --objdump ${CMAKE_OBJDUMP}
            --text ${program}.map ${program} ${program}.mapz
    COMMAND ${CMAKE_OBJCOPY} --remove-section=MAPFILE
            --add-section MAPFILE=${program}.mapz
            --set-section-flags MAPFILE=contents,readonly ${program}
    COMMENT "Embedding the link map of ${target}"
    VERBATIM)
  add_dependencies(${target} crashlog_mapgen)
  # A new map generator re-links the program, so that its map is made anew.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:crashlog_mapgen>)
endfunction()
