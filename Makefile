# Thin wrapper over the CMake presets; `make` builds into build/.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PROGRAM ?= vga-demo
PLAY_LOG := build/make-play.log

.PHONY: all play test test-steps bench mutants package install uninstall clean bootstrap web serve-web fuzz test-clang

all: bootstrap
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# Builds only what it plays, one line per step, the tools' output kept in
# $(PLAY_LOG). A program's normal end is status 1, as under DOS, the show's
# is 0, and a closed window is 130: none of them is an error. Ctrl+C reaches
# the program and this shell alike: the trap (not inherited, unlike an
# ignored signal) lets the shell outlive the program and end quietly, so make
# stops by the signal without an error line, as a closed window is quiet.
play: bootstrap
	@mkdir -p build
	@echo "make play: configuring (log: $(PLAY_LOG))"
	@cmake --preset release > $(PLAY_LOG) 2>&1 || \
	  { echo "make play: configuring failed; see $(PLAY_LOG)" >&2; exit 1; }
	@echo "make play: building $(PROGRAM)"
	@cmake --build --preset release -j $(JOBS) --target $(PROGRAM) >> $(PLAY_LOG) 2>&1 || \
	  { echo "make play: building $(PROGRAM) failed; see $(PLAY_LOG)" >&2; exit 1; }
	@echo "make play: playing build/bin/$(PROGRAM) $(ARGS)"
	@trap 'status=130' INT; status=0; ./build/bin/$(PROGRAM) $(ARGS) || status=$$?; \
	  case $$status in 0|1|130) ;; *) exit $$status ;; esac

# The native suite first, then the page's tests in headless Chromium, which
# need the page built and the driver's packages (npm ci). Whatever could not
# run or failed is named at the end, and fails the target.
TEST_NATIVE = ctest --preset release -j $(JOBS) -E '^web\.(page|serve)$$'
TEST_PAGE_BUILD = $(MAKE) --no-print-directory web
TEST_PAGE_DRIVER = $(MAKE) --no-print-directory web/test/node_modules/.package-lock.json
TEST_PAGE = ctest --preset release -R '^web\.(page|serve)$$'

test: all
	@./scripts/bootstrap test
	@$(MAKE) --no-print-directory test-steps

test-steps:
	@failed=""; \
	$(TEST_NATIVE) || failed="$$failed; the native tests failed"; \
	if ! { $(TEST_PAGE_BUILD); }; then \
	  failed="$$failed; the page's tests could not run (building the page failed, see above)"; \
	elif ! { $(TEST_PAGE_DRIVER); }; then \
	  failed="$$failed; the page's tests could not run (npm ci of web/test failed, see above)"; \
	else \
	  $(TEST_PAGE) || failed="$$failed; the page's tests failed"; \
	fi; \
	if [ -n "$$failed" ]; then echo "make test: $${failed#; }" >&2; exit 1; fi; \
	echo "make test: all tests passed"

# The whole build and its tests with clang, warnings fatal as with gcc.
test-clang:
	@./scripts/bootstrap clang
	cmake --preset clang
	cmake --build --preset clang -j $(JOBS)
	ctest --preset clang -j $(JOBS)

# The libFuzzer targets (clang), each run for FUZZ_SECONDS, all at once, from
# the committed seeds in fuzz/corpus plus what earlier runs found.
FUZZ_SECONDS ?= 60
fuzz:
	@./scripts/bootstrap clang
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	./fuzz/run $(FUZZ_SECONDS)

bench: all
	./build/bench/bench_platform
	./build/bench/bench_window
	./build/bench/bench_web

# The mutation sweep (not part of the tests: it takes a while). ARGS passes
# options, e.g. ARGS="--jobs 8" or ARGS="--only platform/".
mutants: all
	@command -v python3 >/dev/null || { echo "make mutants needs python3 (apt-get install python3)"; exit 1; }
	./scripts/mutants $(ARGS)

# The Debian package, built by debhelper in a copy of the tree and checked
# by lintian: build/vga-demo_<version>_<arch>.deb
package:
	@./scripts/bootstrap package
	@JOBS=$(JOBS) ./scripts/package

install: all
	cmake --install build $(if $(PREFIX),--prefix $(PREFIX))

# What `make install` laid out under the same PREFIX, and nothing else.
uninstall:
	@./scripts/uninstall build "$(PREFIX)"

bootstrap:
	@./scripts/bootstrap

# The show in a web page, built with Emscripten into build-web/. The site,
# exactly what a web server serves, is the folder build-web/site/ (static: any
# web server can serve it). Debian's Emscripten needs Debian's acorn.
PORT ?= 8070
web:
	@./scripts/bootstrap web
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release
	NODE_PATH=/usr/share/nodejs cmake --build build-web -j $(JOBS)

serve-web: web
	node web/serve.mjs build-web/site $(PORT)

# The browser tests' driver, exactly as the lock file pins it.
web/test/node_modules/.package-lock.json: web/test/package.json web/test/package-lock.json
	cd web/test && npm ci --no-audit --no-fund

clean:
	rm -rf build build-debug build-sanitize build-web build-clang build-fuzz
