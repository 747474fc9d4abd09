# The two commands of the README:
#   make test   installs what is missing, builds everything and runs every test
#   make run    builds and starts the server with the ini file data/Korvane.ini
#               (created on first start): a window with a display, else headless
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build test run clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

run: build
	mkdir -p data
	$(BUILD_DIR)/server/tunerhub --ini "$(CURDIR)/data/Korvane.ini"

clean:
	rm -rf $(BUILD_DIR)
