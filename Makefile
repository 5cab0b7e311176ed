# The two commands of the README: `make run` builds and starts tax90,
# `make test` installs what the tests need, builds and runs every test:
# the format and clang-tidy checks, the suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, a short run of every fuzz target, the suite
# under valgrind's memcheck, and last the suite itself.

JOBS := $(shell nproc 2>/dev/null || echo 2)
RELEASE_DIR := build-release
TEST_DIR := build
ASAN_DIR := build-asan
FUZZ_DIR := build-fuzz
TEST_PACKAGES := cmake g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev \
	clang clang-format clang-tidy libclang-rt-14-dev valgrind tmux
RUN_PACKAGES := cmake g++ make
CTEST := ctest --output-on-failure -j$(JOBS)

.PHONY: run test build lint asan fuzz memcheck unit deps run-deps package clean

run: run-deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTAX90_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j$(JOBS) --target tax90
	./$(RELEASE_DIR)/tax90

test: deps build lint asan fuzz memcheck unit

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
	$(CTEST) --test-dir $(TEST_DIR) -T memcheck

unit: build
	$(CTEST) --test-dir $(TEST_DIR)

# A Release build and its Debian package.
package:
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTAX90_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j$(JOBS) --target tax90
	cd $(RELEASE_DIR) && cpack

# Draws the README's pictures again, doc/worksheet.svg and doc/amended.svg,
# from the real program run on a pseudo-terminal.
.PHONY: screenshots
screenshots: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAX90_WERROR=ON
	cmake --build $(TEST_DIR) -j$(JOBS) --target screenshots

# Installs the Debian packages that are missing: as root with apt-get,
# otherwise it prints the command to run and fails.
deps:
	@sh tools/install-packages.sh $(TEST_PACKAGES)

run-deps:
	@sh tools/install-packages.sh $(RUN_PACKAGES)

clean:
	rm -rf $(TEST_DIR) $(RELEASE_DIR) $(ASAN_DIR) $(FUZZ_DIR)
