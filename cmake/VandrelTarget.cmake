# Warnings for the project's own code only; library headers come in as system headers.
function(vandrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# One static library per source folder: every .cpp in it (sources are found by glob so that
# adding a file needs no edit here; CONFIGURE_DEPENDS re-globs on every build).
function(vandrel_library target dir)
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  file(GLOB headers CONFIGURE_DEPENDS "${dir}/*.h")
  file(GLOB forms CONFIGURE_DEPENDS "${dir}/*.ui")
  add_library(${target} STATIC ${sources} ${headers} ${forms})
  target_include_directories(${target} PUBLIC "${dir}")
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON)
  vandrel_warnings(${target})
endfunction()
