# Thin wrapper over the CMake presets; `make` builds into build/.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PROGRAM ?= demo

.PHONY: all play test bench mutants package install clean bootstrap

all: bootstrap
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# Every program ends with exit status 1, as under DOS: that is its normal end
# (the demo ends with 0).
play: all
	./build/bin/$(PROGRAM) $(ARGS) || [ $$? -eq 1 ]

test: all
	ctest --preset release -j $(JOBS)

bench: all
	./build/bench/bench_platform

# The mutation sweep (not part of the tests: it takes a while). ARGS passes
# options, e.g. ARGS="--jobs 8" or ARGS="--only platform/".
mutants: all
	@command -v python3 >/dev/null || { echo "make mutants needs python3 (apt-get install python3)"; exit 1; }
	./scripts/mutants $(ARGS)

# A Debian package of the nine programs: build/vga-demo_<version>_<arch>.deb
package: all
	cd build && cpack

install: all
	cmake --install build $(if $(PREFIX),--prefix $(PREFIX))

bootstrap:
	@./scripts/bootstrap

clean:
	rm -rf build build-debug build-sanitize
