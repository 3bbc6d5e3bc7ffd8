# Tonlark: `make run` starts the player, `make test` runs every test. Both install what is missing.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build player run test test-asan test-tsan bench fuzz fuzz-smoke fuzz-seeds install package clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DTONLARK_WERROR=ON $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The player and what an install ships with it (help file, icons), without tests or benchmarks.
player: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tonlark tonlark_icon

run: player
	$(BUILD)/tonlark

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

test-asan: deps
	@cmake -S . -B build-asan -DTONLARK_WERROR=ON -DTONLARK_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS) --timeout 900

test-tsan: deps
	@cmake -S . -B build-tsan -DTONLARK_WERROR=OFF -DTONLARK_SANITIZE=thread $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target tsan_tests
	TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" ctest --test-dir build-tsan --output-on-failure -j $(JOBS) --timeout 900 -L tsan

# The peers the benchmarks compare with are installed here, never by `make test`, and the
# benchmarks are built here alone (the target `benchmarks`, outside the default build). Every
# benchmark's rows come out as one table at the end; the rest of each one's output is in
# $(BUILD)/bench-logs/.
bench:
	@scripts/install-bench-deps.sh
	@$(MAKE) --no-print-directory build
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@scripts/bench-table.sh $(BUILD)

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTONLARK_SANITIZE=fuzzer -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzzers

# A short run of every fuzz target from its seed corpus, for CI: FUZZ_SMOKE_SECONDS each, one
# after another, so that the whole run of the fourteen targets stays near two minutes; with the
# tests' leak suppressions (third-party leaks that nothing outside can free).
FUZZ_SMOKE_SECONDS ?= 8
fuzz-smoke: fuzz
	@for f in build-fuzz/fuzz/*/fuzz_*; do \
	  [ -x "$$f" ] || continue; name=$$(basename $$f); \
	  mkdir -p build-fuzz/corpus/$$name; \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  "$$f" -max_total_time=$(FUZZ_SMOKE_SECONDS) -timeout=10 build-fuzz/corpus/$$name fuzz/$${name#fuzz_}/seeds || exit 1; \
	done

# Rewrites the committed seed corpora that the test-data builders make.
fuzz-seeds: fuzz
	@cmake --build build-fuzz -j $(JOBS) --target make_fuzz_seeds
	build-fuzz/fuzz/make_fuzz_seeds fuzz res

install: player
	cmake --install $(BUILD) --prefix $(or $(PREFIX),/usr/local)

# A Debian package of the install ($(DEB_BUILD)/tonlark_VERSION_ARCH.deb), built in a folder of its
# own under /usr with the flags dpkg-buildflags gives (fortify, bindnow, PIE, relro).
DEB_BUILD ?= build-deb
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package: deps
	@CFLAGS="$$($(DEB_FLAGS) CFLAGS) $$($(DEB_FLAGS) CPPFLAGS)" \
	 CXXFLAGS="$$($(DEB_FLAGS) CXXFLAGS) $$($(DEB_FLAGS) CPPFLAGS)" \
	 LDFLAGS="$$($(DEB_FLAGS) LDFLAGS)" \
	 cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DTONLARK_WERROR=ON \
	   $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(DEB_BUILD) -j $(JOBS) --target tonlark tonlark_icon
	cd $(DEB_BUILD) && cpack -G DEB

# Lays out every C++ source as .clang-format (and sound/.clang-format) say.
format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
