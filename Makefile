# The two commands of the README: `make run` builds and starts tax90,
# `make test` installs what the tests need, builds and runs every test in
# stages (tools/run-tests.sh): the format and clang-tidy checks, the suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, a short run of
# every fuzz target, the suite under valgrind's memcheck, the Debian
# package under lintian, the static release tarball, the browser edition
# and its tests in headless Chromium, the Windows edition and its tests
# under Wine, and last the suite itself.

JOBS := $(shell nproc 2>/dev/null || echo 2)
RELEASE_DIR := build-release
TEST_DIR := build
ASAN_DIR := build-asan
FUZZ_DIR := build-fuzz
DIST_DIR := build-dist
TEST_PACKAGES := cmake g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev \
	clang clang-format clang-tidy libclang-rt-14-dev valgrind tmux dpkg-dev lintian file
RUN_PACKAGES := cmake g++ make
# The release tarball's guide is made from doc/guide.md by pandoc.
DIST_PACKAGES := $(RUN_PACKAGES) pandoc
PACKAGE_PACKAGES := cmake g++ make dpkg-dev
CTEST := ctest --output-on-failure -j$(JOBS)
WEB_DIR := build-web
WEB_PACKAGES := cmake make emscripten
WEB_TEST_PACKAGES := $(WEB_PACKAGES) chromium firefox-esr
# The engines the page's tests run in, one after the other.
WEB_BROWSERS := chromium firefox
# emcc's JavaScript tools look for Debian's Node.js modules (acorn) here,
# which a Node.js not from Debian does not search by itself.
WEB_ENV := NODE_PATH=/usr/share/nodejs
WEB_WERROR := OFF
# The Windows console edition, cross-built with mingw-w64 (posix threads),
# and its tests under Wine: the unit suite as a Windows program, and the
# end-to-end tests built for Linux, which run tax90.exe on a pty.
WINDOWS_DIR := build-windows
WINDOWS_TEST_DIR := build-windows-tests
WINE_E2E_DIR := build-win-e2e
WINDOWS_TOOLCHAIN := -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
WINDOWS_RELEASE := $(WINDOWS_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release -DTAX90_TESTS=OFF -DTAX90_WERROR=ON
# The zip's guide is made by pandoc, tax90.exe's icon by rsvg-convert and
# icotool; check-release.sh reads the icon back with wrestool.
WINDOWS_PACKAGES := cmake make g++-mingw-w64-x86-64-posix zip pandoc librsvg2-bin icoutils file
WINDOWS_TEST_PACKAGES := $(WINDOWS_PACKAGES) wine64 googletest libgtest-dev libgmock-dev libvterm-dev g++ \
	pkg-config unzip xvfb xdotool

.PHONY: run test build lint asan fuzz memcheck unit deps test-deps run-deps dist-deps package install release dist check-package check-dist clean \
	web web-test web-bench web-screenshot web-deps web-test-deps \
	windows windows-zip windows-test windows-bench windows-bench-build windows-bench-run windows-deps windows-test-deps

run: run-deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTAX90_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j$(JOBS) --target tax90
	./$(RELEASE_DIR)/tax90

test:
	+@MAKE='$(MAKE)' sh tools/run-tests.sh

build:
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAX90_WERROR=ON
	cmake --build $(TEST_DIR) -j$(JOBS)

lint: build
	sh tools/lint.sh $(TEST_DIR)

asan:
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAX90_WERROR=ON -DTAX90_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j$(JOBS)
	$(CTEST) --test-dir $(ASAN_DIR)

fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAX90_WERROR=ON \
		-DTAX90_TESTS=OFF -DTAX90_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j$(JOBS)
	$(CTEST) --test-dir $(FUZZ_DIR) -L fuzz

memcheck: build
	sh tools/memcheck.sh $(TEST_DIR) -j$(JOBS)

unit: build
	$(CTEST) --test-dir $(TEST_DIR)

# The browser edition: a static site in build-web/site/ (index.html at its
# top) that any static file server can serve.
web: web-deps web/node_modules/.package-lock.json
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_DIR) -DCMAKE_BUILD_TYPE=MinSizeRel -DTAX90_TESTS=OFF \
		-DTAX90_WERROR=$(WEB_WERROR)
	$(WEB_ENV) cmake --build $(WEB_DIR) -j$(JOBS)

# The web build with warnings as errors, then the page's tests in headless
# Chromium and in headless Firefox ESR (web/test/run.mjs: three files at a
# time, with Node.js 18, Debian 12's, or later).
web-test: WEB_WERROR := ON
web-test: web-test-deps web
	@set -e; for browser in $(WEB_BROWSERS); do \
		echo "== the page's tests in $$browser"; \
		TAX90_BROWSER=$$browser TAX90_SITE=$(CURDIR)/$(WEB_DIR)/site node web/test/run.mjs; \
	done

# Figures of the page: bytes, first screen beside an empty page's load, key
# to frame, cost while waiting (in Chromium).
web-bench: web-test-deps web
	node web/bench/figures.mjs

# doc/browser.png and doc/phone.png: the page in headless Chromium, on a
# desktop window and on a phone's touch screen, for the README.
web-screenshot: web-test-deps web
	node web/bench/screenshot.mjs doc/browser.png doc/phone.png

# The npm packages, as pinned in the committed lockfile.
web/node_modules/.package-lock.json: web/package.json web/package-lock.json
	cd web && npm ci --no-audit --no-fund

# Node.js and npm come with Debian's packages only where none is installed.
web-deps:
	@sh tools/install-packages.sh $(WEB_PACKAGES)
	@command -v npm >/dev/null 2>&1 || sh tools/install-packages.sh nodejs npm

web-test-deps: web-deps
	@sh tools/install-packages.sh $(WEB_TEST_PACKAGES)

# The Windows console edition: build-windows/tax90.exe, static, needing
# only KERNEL32 and the C runtime, with its icon and version information.
windows: windows-deps
	cmake -S . -B $(WINDOWS_DIR) $(WINDOWS_RELEASE)
	cmake --build $(WINDOWS_DIR) -j$(JOBS) --target tax90

# build-windows/tax90-<version>-windows-x86_64.zip: tax90.exe, README.txt,
# the user's guide as guide.html and LICENSE.txt.
windows-zip: windows
	cmake --build $(WINDOWS_DIR) --target zip

# The release as a Windows user gets it (check-release.sh), the same bytes
# from a second build (check-reproducible.sh), then the unit suite and the
# end-to-end tests under Wine (windows/run-tests.sh).
windows-test: windows-test-deps windows-zip
	sh windows/check-release.sh $(WINDOWS_DIR)
	sh windows/check-reproducible.sh $(WINDOWS_DIR) $(WINDOWS_RELEASE)
	cmake -S . -B $(WINDOWS_TEST_DIR) $(WINDOWS_TOOLCHAIN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAX90_WERROR=ON
	cmake --build $(WINDOWS_TEST_DIR) -j$(JOBS) --target unit_tests console_probe console_reader faulty_program
	cmake -S . -B $(WINE_E2E_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAX90_WERROR=ON
	cmake --build $(WINE_E2E_DIR) -j$(JOBS) --target wine_e2e_tests
	sh windows/run-tests.sh $(WINDOWS_DIR) $(WINDOWS_TEST_DIR) $(WINE_E2E_DIR)

# Figures of tax90.exe under Wine: the start, and the CPU used while it
# waits for a key. windows-bench-run prints them again without building.
windows-bench: windows-bench-build
	sh windows/run-tests.sh --bench $(WINDOWS_DIR) $(WINDOWS_TEST_DIR) $(WINE_E2E_DIR)

windows-bench-build: windows-test-deps windows
	cmake -S . -B $(WINDOWS_TEST_DIR) $(WINDOWS_TOOLCHAIN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAX90_WERROR=ON
	cmake -S . -B $(WINE_E2E_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAX90_WERROR=ON
	cmake --build $(WINE_E2E_DIR) -j$(JOBS) --target wine_idle_cpu

windows-bench-run:
	@sh windows/run-tests.sh --bench $(WINDOWS_DIR) $(WINDOWS_TEST_DIR) $(WINE_E2E_DIR)

windows-deps:
	@sh tools/install-packages.sh $(WINDOWS_PACKAGES)

windows-test-deps: windows-deps
	@sh tools/install-packages.sh $(WINDOWS_TEST_PACKAGES)

# A Release build and its Debian package, build-release/tax90_<version>_<arch>.deb.
package: release
	@sh tools/install-packages.sh $(PACKAGE_PACKAGES)
	cd $(RELEASE_DIR) && cpack

# The Release build installed under PREFIX (/usr/local unless given):
# bin/tax90, share/man/man1/tax90.1.gz, share/doc/tax90/.
PREFIX ?= /usr/local
install: release
	cmake --install $(RELEASE_DIR) --prefix $(PREFIX) --strip

# The package under lintian: no error and no warning.
check-package: package
	sh tools/check-package.sh $(RELEASE_DIR)

release: run-deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTAX90_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j$(JOBS) --target tax90 tax90_docs

# The release tarball for other distributions:
# build-dist/tax90-<version>-<machine>-linux.tar.gz, a static executable,
# the man page, the user's guide as guide.html, README.md and LICENSE in
# one directory.
# Beside it the Windows zip, build-dist/tax90-<version>-windows-x86_64.zip.
dist: dist-deps windows-zip
	cmake -S . -B $(DIST_DIR) -DCMAKE_BUILD_TYPE=Release -DTAX90_TESTS=OFF -DTAX90_STATIC=ON
	cmake --build $(DIST_DIR) -j$(JOBS) --target dist
	rm -f $(DIST_DIR)/tax90-*-windows-x86_64.zip
	cp $(WINDOWS_DIR)/tax90-*-windows-x86_64.zip $(DIST_DIR)/

# The tarball unpacked: its listing, ldd and file on the executable, its
# --version, and the end-to-end suite run on it.
check-dist: dist build
	sh tools/check-dist.sh $(DIST_DIR) $(TEST_DIR) -j$(JOBS)

# The terminal edition's benchmarks (bench/): a Release build with
# -DTAX90_BENCH=ON in build-bench/, then every bench, each printing its
# figures; they gate nothing.
BENCH_DIR := build-bench
BENCH_PACKAGES := cmake g++ make pkg-config libvterm-dev libncurses-dev ncurses-base ncurses-bin
.PHONY: bench bench-build bench-sizes bench-report
bench: bench-build
	cmake --build $(BENCH_DIR) --target bench

bench-build:
	@sh tools/install-packages.sh $(BENCH_PACKAGES)
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DTAX90_TESTS=OFF -DTAX90_BENCH=ON
	cmake --build $(BENCH_DIR) -j$(JOBS)

# The sizes of what make dist leaves in build-dist/ and of the executables
# in it, as ls and the archives' listings give them.
bench-sizes:
	@sh tools/release-sizes.sh $(DIST_DIR) $(WINDOWS_DIR)

# One target run TIMES times in a row (10 unless given), each run's result
# and time printed: make repeat TARGET=windows-test TIMES=10.
TIMES ?= 10
.PHONY: repeat
repeat:
	@test -n "$(TARGET)" || { echo "make repeat: name the target, as in make repeat TARGET=windows-test" >&2; exit 2; }
	@sh tools/repeat.sh $(TIMES) '$(MAKE)' $(TARGET)

# Every benchmark and the releases' sizes, written to doc/benchmarks.md with
# the date, the commit and the machine (tools/bench-report.sh).
bench-report:
	+@MAKE='$(MAKE)' sh tools/bench-report.sh

# Draws the README's pictures again, doc/worksheet.svg and doc/amended.svg,
# from the real program run on a pseudo-terminal.
.PHONY: screenshots
screenshots: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAX90_WERROR=ON
	cmake --build $(TEST_DIR) -j$(JOBS) --target screenshots

# Draws the README's chart again, doc/tax_chart.svg: the line 6 tax and
# its marginal rate, from the program's own compute_tax.
.PHONY: chart
chart: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAX90_WERROR=ON
	cmake --build $(TEST_DIR) -j$(JOBS) --target chart

# Installs the Debian packages that are missing: as root with apt-get,
# otherwise it prints the command to run and fails.
deps:
	@sh tools/install-packages.sh $(TEST_PACKAGES)

# Everything make test needs, in one apt-get run (one package list update):
# the suite's packages, the release tarball's, the browser edition's and the
# Windows edition's.
test-deps:
	@sh tools/install-packages.sh $(sort $(TEST_PACKAGES) $(DIST_PACKAGES) $(WEB_TEST_PACKAGES) $(WINDOWS_TEST_PACKAGES)) \
		$$(command -v npm >/dev/null 2>&1 || echo nodejs npm)

run-deps:
	@sh tools/install-packages.sh $(RUN_PACKAGES)

dist-deps:
	@sh tools/install-packages.sh $(DIST_PACKAGES)

clean:
	rm -rf $(TEST_DIR) $(RELEASE_DIR) $(ASAN_DIR) $(FUZZ_DIR) $(DIST_DIR) $(WEB_DIR) $(WINDOWS_DIR) $(WINDOWS_TEST_DIR) $(WINE_E2E_DIR) $(BENCH_DIR) build-repeat
