# Front door of the project. `make test` works on a fresh machine: it
# installs what is missing, builds and runs every test.
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
# Seconds a test may take before it counts as failed: a test that hangs
# fails on its own instead of holding up the whole run.
TEST_TIMEOUT ?= 300

.PHONY: all build deps test test-sanitize fuzz bench demo install uninstall deb clean

all: build

deps:
	@scripts/install-deps.sh build

# The two programs only; `make test` builds the tests. The prefix is set at
# configure time, because the service unit names the installed program.
build: deps
	cmake -S . -B build -DCMAKE_INSTALL_PREFIX="$(PREFIX)" $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j $(JOBS) --target cvsync md2html

test:
	@scripts/install-deps.sh test
	cmake -S . -B build $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j $(JOBS)
	cd build && ctest --output-on-failure -j $(JOBS) --timeout $(TEST_TIMEOUT)

test-sanitize:
	@scripts/install-deps.sh test
	cmake -S . -B build-sanitize -DCVSYNC_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS) --timeout $(TEST_TIMEOUT)
	$(MAKE) fuzz

# Builds the libFuzzer targets with clang and runs each for a bounded time.
FUZZ_SECONDS ?= 30
fuzz:
	@scripts/install-deps.sh test
	CXX=clang++ cmake -S . -B build-fuzz -DCVSYNC_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	scripts/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

bench:
	@scripts/install-deps.sh bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DCVSYNC_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)
	scripts/bench.sh build-bench

demo:
	@scripts/install-deps.sh test
	cmake -S . -B build $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j $(JOBS) --target cvsync
	scripts/demo.sh build

# Installs under PREFIX (below DESTDIR when set), the programs stripped,
# and records each file with its checksum in build/install_record.txt. A
# file it did not install is never written over: REPLACE=1 moves it aside.
# Run `make` first as yourself, so that `sudo make install` only copies.
install: build
	DESTDIR="$(DESTDIR)" REPLACE="$(REPLACE)" scripts/install.sh install build

# Removes what `make install` put below the same DESTDIR, as long as it is
# unchanged, puts back what it moved aside, and removes the directories it
# made that are left empty.
uninstall:
	DESTDIR="$(DESTDIR)" scripts/install.sh uninstall build

# cvsync_<version>_<arch>.deb in the checkout root, built in build/deb/.
deb:
	@scripts/install-deps.sh deb
	scripts/build-deb.sh

clean:
	rm -rf build build-sanitize build-fuzz build-bench
	rm -f cvsync_*.deb
