# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright 2026 the presslog and tracklog authors
# Finds libgpm, the console mouse server's client library, and provides the
# imported target Gpm::Gpm.
find_path(Gpm_INCLUDE_DIR gpm.h)
find_library(Gpm_LIBRARY gpm)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Gpm REQUIRED_VARS Gpm_LIBRARY Gpm_INCLUDE_DIR)
mark_as_advanced(Gpm_INCLUDE_DIR Gpm_LIBRARY)

if(Gpm_FOUND AND NOT TARGET Gpm::Gpm)
  add_library(Gpm::Gpm UNKNOWN IMPORTED)
  set_target_properties(Gpm::Gpm PROPERTIES
    IMPORTED_LOCATION "${Gpm_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Gpm_INCLUDE_DIR}")
endif()
