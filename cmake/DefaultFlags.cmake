# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright 2026 the presslog and tracklog authors
# Our warnings and hardening are defaults. Where two options contradict each
# other, the compiler and the linker take the later one, so ours go in front
# of the caller's CXXFLAGS and LDFLAGS: a packager's -fno-stack-protector,
# -Wl,-z,lazy or -Wno-shadow comes later and wins.

# A build type's -O and -g come after the caller's flags and would win over
# them: a default one only where the caller says nothing of either.
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES AND NOT CMAKE_CXX_FLAGS)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# The caller's compile flags, for every build type this tree is set up for.
set(_caller_flags "${CMAKE_CXX_FLAGS}")
set(_configs ${CMAKE_CONFIGURATION_TYPES} ${CMAKE_BUILD_TYPE})
foreach(config IN LISTS _configs)
  string(TOUPPER "${config}" upper)
  string(APPEND _caller_flags " ${CMAKE_CXX_FLAGS_${upper}}")
endforeach()

# Position independence too: CMake's POSITION_INDEPENDENT_CODE would put
# -fPIE and -pie after the caller's -fno-pie and -no-pie.
string(PREPEND CMAKE_CXX_FLAGS "-Wall -Wextra -Wpedantic -Wshadow -Wconversion -fstack-protector-strong -fPIE ")
string(PREPEND CMAKE_EXE_LINKER_FLAGS "-pie -Wl,-z,relro -Wl,-z,now -Wl,--as-needed ")

# valgrind 3.19 cannot read clang 14's default DWARF 5.
add_compile_options($<$<CXX_COMPILER_ID:Clang>:-fdebug-default-version=4>)
# The same build from another folder must give the same bytes. These come
# after the caller's flags, as options of their own, since the folders'
# names may hold blanks: left out where the caller maps folders itself.
if(NOT _caller_flags MATCHES "-f(file|debug)-prefix-map")
  add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=."
    "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
endif()

if(MOUSELOG_WERROR)
  add_compile_options(-Werror)
endif()
if(MOUSELOG_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The C library fortifies nothing at -O0, and warns: _FORTIFY_SOURCE=2 only
# where the build optimises, that is, where the last -O is not -O0, and
# only where the caller does not define it. A generator expression, as the
# answer may depend on the build type.
function(optimises flags out)
  string(REGEX MATCHALL "(^| )-O[^ ]*" levels " ${flags}")
  list(POP_BACK levels last)
  if(last AND NOT last MATCHES "-O0$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()
if(_configs)
  set(_optimised_configs "")
  foreach(config IN LISTS _configs)
    string(TOUPPER "${config}" upper)
    optimises("${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${upper}}" config_optimises)
    if(config_optimises)
      list(APPEND _optimised_configs ${config})
    endif()
  endforeach()
  list(JOIN _optimised_configs "," _optimised)
  set(_optimising "$<CONFIG:${_optimised}>")
  if(NOT _optimised_configs)
    set(_optimising 0)
  endif()
else()
  optimises("${CMAKE_CXX_FLAGS}" flags_optimise)
  set(_optimising "$<BOOL:${flags_optimise}>")
endif()

# Why a hardening check cannot apply to this build, or empty where it
# applies: what the caller's flags turn off is theirs to turn off.
string(APPEND _caller_flags " ${CMAKE_EXE_LINKER_FLAGS}")
function(unhardened_where check pattern reason)
  set(MOUSELOG_UNHARDENED_${check} "" PARENT_SCOPE)
  if(_caller_flags MATCHES "${pattern}")
    set(MOUSELOG_UNHARDENED_${check} "the build's flags ${reason}" PARENT_SCOPE)
  endif()
endfunction()
unhardened_where(pie "-no-pie|-fno-pie|-fno-PIE" "turn position independence off")
unhardened_where(relro "-z,? *norelro" "turn RELRO off (-z norelro)")
unhardened_where(bind_now "-z,? *lazy" "ask for lazy binding (-z lazy)")
unhardened_where(stack_protector "-fno-stack-protector" "turn the stack protector off")
if(MOUSELOG_SANITIZE)
  set(MOUSELOG_UNHARDENED_fortify "the sanitizers' build is not fortified")
elseif(_caller_flags MATCHES "_FORTIFY_SOURCE=0|-U *_FORTIFY_SOURCE")
  set(MOUSELOG_UNHARDENED_fortify "the build's flags turn fortification off")
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(MOUSELOG_UNHARDENED_fortify "clang calls the C library's plain functions")
else()
  set(MOUSELOG_UNHARDENED_fortify "$<$<NOT:${_optimising}>:the build does not optimise>")
  if(NOT _caller_flags MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<${_optimising}:_FORTIFY_SOURCE=2>)
  endif()
endif()
