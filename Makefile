# make run   installs what is missing, builds, and runs the write-timing program
#            and then the critical-section test over the timestamp protocol,
#            each as one MPI job of NP processes (default 4): make run NP=8
# make test  installs what is missing, builds, and runs every test through CTest
NP ?= 4
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build deps clean

deps:
	@tools/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDSM_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

run: build
	tools/dsmrun -n $(NP) $(BUILD)/programs/orbitmark
	tools/dsmrun -n $(NP) $(BUILD)/programs/drillstamp

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
