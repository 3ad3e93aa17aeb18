# make run     installs what is missing, builds, and runs the write-timing program
#              and then the critical-section program of each protocol, each as
#              one MPI job of NP processes (default 4): make run NP=8
# make test    installs what is missing, checks formatting, builds, and runs
#              every test through CTest
# make format  formats every C++ source with the repository's .clang-format
NP ?= 4
BUILD ?= build
JOBS ?= $(shell nproc)
SOURCES = $(shell git ls-files '*.cpp' '*.h')

.PHONY: run test build deps clean format check-format

deps:
	@tools/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDSM_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

run: build
	tools/dsmrun -n $(NP) $(BUILD)/programs/orbitmark
	tools/dsmrun -n $(NP) $(BUILD)/programs/drillstamp
	tools/dsmrun -n $(NP) $(BUILD)/programs/drillring
	tools/dsmrun -n $(NP) $(BUILD)/programs/drillweak

test: check-format build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

format: deps
	clang-format -i $(SOURCES)

# Fails, naming the files, when a source drifts from the repository's format.
check-format: deps
	@clang-format --dry-run --Werror $(SOURCES)

clean:
	rm -rf $(BUILD)
