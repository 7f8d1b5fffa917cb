# Strips the package's libraries as a release ships them: every ELF file
# among the package's .dll files loses its debug sections and the symbols
# no relocation needs (the build tree's runtime/ keeps its debug
# information). The package's text stand-ins are left as they are.
#   cmake -DPACKAGE_DIR=<package> -DSTRIP=<strip> -P strip_libraries.cmake
file(GLOB_RECURSE libraries "${PACKAGE_DIR}/*.dll" "${PACKAGE_DIR}/*.DLL")
foreach(library ${libraries})
  file(READ "${library}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${STRIP}" --strip-unneeded "${library}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot strip ${library}")
    endif()
  endif()
endforeach()
