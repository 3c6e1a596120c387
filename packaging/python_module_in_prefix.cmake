# cmake -D WORK_DIRECTORY=... -D PYTHON=... -D PYTHON_INSTALL_DIR=... -D PYTHON_EXAMPLE=...
#       -P python_module_in_prefix.cmake
# Imports the Python module that install_into_prefix.cmake installed, from
# the prefix's PYTHON_INSTALL_DIR as the README says, and runs the Python
# example with it on the sample archive.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/packaging_steps.cmake)

set(package_parent "${WORK_DIRECTORY}/prefix/${PYTHON_INSTALL_DIR}")
foreach(file __init__.py __init__.pyi py.typed _errors.py _records.py)
  if(NOT EXISTS "${package_parent}/brackenmoor_dat/${file}")
    message(FATAL_ERROR "not installed: ${package_parent}/brackenmoor_dat/${file}")
  endif()
endforeach()
check_python_example("${package_parent}")
