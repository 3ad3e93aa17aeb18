# Which MPI library the build uses, its launcher, and static linking of MPI.
#
# DSM_MPI picks the library: openmpi (the default) or mpich. Debian installs
# both side by side, with the compiler wrappers and launchers suffixed by the
# library's name; naming them explicitly keeps a build independent of which
# one the system's plain mpicxx and mpiexec point to.
set(DSM_MPI openmpi CACHE STRING "MPI library to build with: openmpi or mpich")
set_property(CACHE DSM_MPI PROPERTY STRINGS openmpi mpich)
if(NOT DSM_MPI MATCHES "^(openmpi|mpich)$")
  message(FATAL_ERROR "DSM_MPI is '${DSM_MPI}'; choose openmpi or mpich")
endif()
find_program(MPI_CXX_COMPILER NAMES mpicxx.${DSM_MPI} DOC "MPI C++ compiler wrapper")
find_program(MPIEXEC_EXECUTABLE NAMES mpiexec.${DSM_MPI} DOC "MPI launcher")
if(NOT MPI_CXX_COMPILER OR NOT MPIEXEC_EXECUTABLE)
  message(FATAL_ERROR "mpicxx.${DSM_MPI} or mpiexec.${DSM_MPI} not found; "
                      "tools/install-deps installs both MPI libraries")
endif()

find_package(MPI REQUIRED COMPONENTS CXX)
if(DSM_MPI STREQUAL mpich)
  set(dsm_expected_lib mpich)
else()
  set(dsm_expected_lib mpi)
endif()
if(NOT dsm_expected_lib IN_LIST MPI_CXX_LIB_NAMES)
  message(FATAL_ERROR "DSM_MPI is ${DSM_MPI}, but ${MPI_CXX_COMPILER} links ${MPI_CXX_LIB_NAMES}")
endif()
message(STATUS "MPI library: ${DSM_MPI}, launcher ${MPIEXEC_EXECUTABLE}")

# tools/dsmrun starts jobs with the launcher this variable names; every MPI
# test carries it in its environment.
set(DSM_LAUNCHER_ENV DSM_MPIEXEC=${MPIEXEC_EXECUTABLE})

# dsm_link_mpi_statically(target): the program gets MPI and its C++ binding
# linked in rather than as shared libraries. Only MPICH ships the archives;
# under Open MPI the program links the shared libraries as every other does.
# The choice is made per program: MPI::MPI_CXX links the archives into a
# target whose DSM_STATIC_MPI property is on, whichever library or module
# brought MPI to it, and the shared libraries into every other target.
function(dsm_link_mpi_statically target)
  set_property(TARGET ${target} PROPERTY DSM_STATIC_MPI ON)
endfunction()

if(DSM_MPI STREQUAL mpich)
  set(dsm_static_mpi)
  foreach(shared IN LISTS MPI_CXX_LIBRARIES)
    string(REGEX REPLACE "\\.so$" ".a" archive "${shared}")
    if(NOT EXISTS "${archive}")
      message(FATAL_ERROR "no static archive beside ${shared}")
    endif()
    list(APPEND dsm_static_mpi "${archive}")
  endforeach()
  # What Debian's MPICH (ch4:ucx) archives need, linked shared.
  foreach(dep hwloc ucp ucs)
    find_library(DSM_${dep}_LIBRARY ${dep} REQUIRED)
    list(APPEND dsm_static_mpi "${DSM_${dep}_LIBRARY}")
  endforeach()
  list(APPEND dsm_static_mpi Threads::Threads)
  set_property(TARGET MPI::MPI_CXX PROPERTY INTERFACE_LINK_LIBRARIES
    "$<IF:$<BOOL:$<TARGET_PROPERTY:DSM_STATIC_MPI>>,${dsm_static_mpi},${MPI_CXX_LIBRARIES}>")
endif()
