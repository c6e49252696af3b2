# make test: install what is missing, configure, build with all cores, run every test.
# make demo: the same set-up, then a real directory run over sample archives.
# make install: the built program below PREFIX; make deb: a Debian package.
# make fuzz: the fuzz targets in build-fuzz/ (clang), each run FUZZ_SECONDS.
BUILD ?= build
PREFIX ?= /usr/local
JOBS  := $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo install deb bench fuzz clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	scripts/demo $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

deb: build
	cd $(BUILD) && cpack -G DEB

bench: deps
	cmake -S . -B $(BUILD) -DKLAMPAKT_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

fuzz:
	scripts/install-deps --fuzz
	CC=clang-16 CXX=clang++-16 cmake -S . -B $(FUZZ_BUILD) -DKLAMPAKT_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target klampakt_fuzzers
	FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD)
