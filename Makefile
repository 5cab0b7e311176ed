# The two commands of the README: `make run` builds and starts tax90,
# `make test` installs what the tests need, builds and runs every test.

JOBS := $(shell nproc 2>/dev/null || echo 2)
RELEASE_DIR := build-release
TEST_DIR := build
TEST_PACKAGES := cmake g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev
RUN_PACKAGES := cmake g++ make

.PHONY: run test build deps run-deps clean

run: run-deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTAX90_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j$(JOBS) --target tax90
	./$(RELEASE_DIR)/tax90

test: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAX90_WERROR=ON
	cmake --build $(TEST_DIR) -j$(JOBS)
	ctest --test-dir $(TEST_DIR) --output-on-failure -j$(JOBS)

build:
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAX90_WERROR=ON
	cmake --build $(TEST_DIR) -j$(JOBS)

# Installs the Debian packages that are missing: as root with apt-get,
# otherwise it prints the command to run and fails.
deps:
	@sh tools/install-packages.sh $(TEST_PACKAGES)

run-deps:
	@sh tools/install-packages.sh $(RUN_PACKAGES)

clean:
	rm -rf $(TEST_DIR) $(RELEASE_DIR)
