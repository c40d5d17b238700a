# Embeds a four-number version stamp into an executable, in a section of its
# own (.lxver), so that GetFileVersion reads it from the file without running
# it, and without reading more of the file than its section table.
function(lexorin_version_stamp target major minor revision build)
  set(STAMP_VERSION "${major}.${minor}.${revision}.${build}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_stamp.c)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_stamp.c.in ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()
