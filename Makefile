# make run     installs what is missing, builds, and runs the write-timing program
#              and then the critical-section program of each protocol, each as
#              one MPI job of NP processes (default 4): make run NP=8
# make test    installs what is missing, checks formatting, builds, and runs
#              every test through CTest, once under each MPI library
# MPI=openmpi or MPI=mpich picks one library: make run MPI=mpich, make test
#              MPI=openmpi. make run uses Open MPI unless told otherwise. Each
#              library builds in its own directory: build/ and build-mpich/.
# make format  formats every C++ source with the repository's .clang-format
# The build's own make runs below this one; without this flag it would print
# every directory it enters and leaves.
MAKEFLAGS += --no-print-directory
NP ?= 4
JOBS ?= $(shell nproc)
SOURCES = $(shell git ls-files '*.cpp' '*.h')

LIBRARIES = openmpi mpich
ifneq ($(filter-out $(LIBRARIES),$(MPI)),)
$(error MPI=$(MPI): choose one of $(LIBRARIES))
endif
TEST_LIBRARIES = $(or $(MPI),$(LIBRARIES))
RUN_LIBRARY = $(or $(MPI),openmpi)
dir_openmpi = build
dir_mpich = build-mpich

.PHONY: run test build deps clean format check-format \
        $(addprefix compile-,$(LIBRARIES)) $(addprefix ctest-,$(LIBRARIES))

deps:
	@tools/install-deps

$(addprefix compile-,$(LIBRARIES)): compile-%: deps
	cmake -S . -B $(dir_$*) -DDSM_MPI=$* -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDSM_WERROR=ON
	cmake --build $(dir_$*) -j $(JOBS)

$(addprefix ctest-,$(LIBRARIES)): ctest-%: compile-%
	cd $(dir_$*) && ctest --output-on-failure -j $(JOBS)

build: $(addprefix compile-,$(TEST_LIBRARIES))

# dsmrun starts the jobs with the launcher of the library they were built with.
run: compile-$(RUN_LIBRARY)
	DSM_MPIEXEC=mpiexec.$(RUN_LIBRARY) tools/dsmrun -n $(NP) $(dir_$(RUN_LIBRARY))/programs/orbitmark
	DSM_MPIEXEC=mpiexec.$(RUN_LIBRARY) tools/dsmrun -n $(NP) $(dir_$(RUN_LIBRARY))/programs/drillstamp
	DSM_MPIEXEC=mpiexec.$(RUN_LIBRARY) tools/dsmrun -n $(NP) $(dir_$(RUN_LIBRARY))/programs/drillring
	DSM_MPIEXEC=mpiexec.$(RUN_LIBRARY) tools/dsmrun -n $(NP) $(dir_$(RUN_LIBRARY))/programs/drillweak

test: check-format $(addprefix ctest-,$(TEST_LIBRARIES))

format: deps
	clang-format -i $(SOURCES)

# Fails, naming the files, when a source drifts from the repository's format.
check-format: deps
	@clang-format --dry-run --Werror $(SOURCES)

clean:
	rm -rf $(dir_openmpi) $(dir_mpich)
