# Run by `cmake --install` before anything is installed: which folders the
# install is about to make, that is which of TUNELOG_INSTALL_DIRS (relative
# to the prefix), of the folders between them and the prefix, and of the
# prefix and the folders above it are not there yet.  `make uninstall`
# removes those again once they are empty, so that it leaves the prefix as
# the install found it.  The list, one folder a line, is kept in
# TUNELOG_INSTALL_DIRS_FILE beside CMake's own install_manifest.txt; what
# an earlier install under the same root made stays on it, so that
# installing twice and then uninstalling leaves no folder behind either.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(made)
if(EXISTS "${TUNELOG_INSTALL_DIRS_FILE}")
  file(STRINGS "${TUNELOG_INSTALL_DIRS_FILE}" earlier)
  foreach(dir IN LISTS earlier)
    string(FIND "${dir}/" "${root}/" at)
    if(at EQUAL 0)
      list(APPEND made "${dir}")
    endif()
  endforeach()
endif()
# The prefix itself, and the folders above it that are not there either.
set(dir "${root}")
while(NOT EXISTS "${dir}")
  list(APPEND made "${dir}")
  get_filename_component(dir "${dir}" DIRECTORY)
endwhile()
foreach(dir IN LISTS TUNELOG_INSTALL_DIRS)
  if(IS_ABSOLUTE "${dir}")
    continue()  # not under the prefix: not ours to remove
  endif()
  while(NOT dir STREQUAL "")
    if(NOT EXISTS "${root}/${dir}")
      list(APPEND made "${root}/${dir}")
    endif()
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
set(text "")
if(made)
  list(REMOVE_DUPLICATES made)
  list(JOIN made "\n" text)
  string(APPEND text "\n")
endif()
file(WRITE "${TUNELOG_INSTALL_DIRS_FILE}" "${text}")
