# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright 2026 the presslog and tracklog authors
# Our warnings and hardening are defaults: they go in front of the caller's
# flags, so that whatever a packager passes comes later and wins, and an
# option the caller already gives, in any form, is not added again.

# The caller's compile flags for every build type this tree is set up for.
set(_caller_flags "${CMAKE_CXX_FLAGS}")
set(_configs ${CMAKE_CONFIGURATION_TYPES} ${CMAKE_BUILD_TYPE})
foreach(config IN LISTS _configs)
  string(TOUPPER "${config}" upper)
  string(APPEND _caller_flags " ${CMAKE_CXX_FLAGS_${upper}}")
endforeach()

set(_defaults -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
if(NOT _caller_flags MATCHES "-f(no-)?stack-protector")
  list(APPEND _defaults -fstack-protector-strong)
endif()
# valgrind 3.19 cannot read clang 14's default DWARF 5.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND _defaults -fdebug-default-version=4)
endif()
list(JOIN _defaults " " _defaults)
string(PREPEND CMAKE_CXX_FLAGS "${_defaults} ")
# The same build from another folder must give the same bytes. These go
# after the caller's flags, as options of their own, since the folders'
# names may hold blanks.
if(NOT _caller_flags MATCHES "-f(file|debug)-prefix-map")
  add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=."
    "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
endif()

set(_link_defaults "")
if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "relro")
  string(APPEND _link_defaults " -Wl,-z,relro")
endif()
if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "-z,?[ ]*(now|lazy)")
  string(APPEND _link_defaults " -Wl,-z,now")
endif()
if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "as-needed")
  string(APPEND _link_defaults " -Wl,--as-needed")
endif()
string(PREPEND CMAKE_EXE_LINKER_FLAGS "${_link_defaults} ")

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(MOUSELOG_WERROR)
  add_compile_options(-Werror)
endif()

# The build types whose flags optimise: the last -O decides, and the C
# library fortifies nothing at -O0 (it warns instead).
set(MOUSELOG_OPTIMISED_CONFIGS "")
foreach(config IN LISTS _configs)
  string(TOUPPER "${config}" upper)
  string(REGEX MATCHALL "(^| )-O[^ ]*" levels "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${upper}}")
  list(POP_BACK levels last)
  if(last AND NOT last MATCHES "-O0$")
    list(APPEND MOUSELOG_OPTIMISED_CONFIGS ${config})
  endif()
endforeach()

list(JOIN MOUSELOG_OPTIMISED_CONFIGS "," _optimised)

# Why the programs' calls are not fortified, or empty where they are; a
# generator expression, as the answer may depend on the build type.
if(MOUSELOG_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  set(MOUSELOG_UNFORTIFIED_BECAUSE "the sanitizers' build is not fortified")
elseif(_caller_flags MATCHES "_FORTIFY_SOURCE=0|-U *_FORTIFY_SOURCE")
  set(MOUSELOG_UNFORTIFIED_BECAUSE "the build's flags turn fortification off")
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(MOUSELOG_UNFORTIFIED_BECAUSE "clang calls the C library's plain functions")
else()
  set(_unoptimised "$<$<NOT:$<CONFIG:${_optimised}>>:the build does not optimise>")
  if(NOT MOUSELOG_OPTIMISED_CONFIGS)
    set(_unoptimised "the build does not optimise")
  endif()
  set(MOUSELOG_UNFORTIFIED_BECAUSE "${_unoptimised}")
endif()
if(NOT MOUSELOG_SANITIZE AND NOT _caller_flags MATCHES "_FORTIFY_SOURCE" AND MOUSELOG_OPTIMISED_CONFIGS)
  add_compile_definitions($<$<CONFIG:${_optimised}>:_FORTIFY_SOURCE=2>)
endif()
