# The two commands of the README:
#   make test   installs what is missing, builds everything and runs every test
#   make run    builds and starts the server with the ini file data/Korvane.ini
#               (created on first start) and the bus control registered in
#               data/registry.ini and, where there is a display, the
#               operator program tunerdesk connected to it
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build test run demo clean

# The package check runs again only when its list changed or packages were
# installed or removed since it last passed (dpkg's status file changed).
DPKG_STATUS ?= /var/lib/dpkg/status
DEPS_STAMP := $(BUILD_DIR)/.deps-checked
$(DEPS_STAMP): scripts/install-deps.sh $(wildcard $(DPKG_STATUS))
	bash scripts/install-deps.sh
	@mkdir -p $(BUILD_DIR) && touch $@

# CMake configures once; afterwards the build itself runs CMake again when a
# CMakeLists.txt changes. New CMAKE_FLAGS configure again. The package check
# comes first, but a check that ran again (packages changed) configures
# nothing: it is an order-only prerequisite.
CONFIGURE_STAMP := $(BUILD_DIR)/.configured-flags
ifeq ($(wildcard $(BUILD_DIR)/build.ninja),)
  CONFIGURE_NEEDED := yes
endif
ifneq ($(strip $(CMAKE_FLAGS)),)
  ifneq ($(strip $(CMAKE_FLAGS)),$(strip $(file < $(CONFIGURE_STAMP))))
    CONFIGURE_NEEDED := yes
  endif
endif
$(CONFIGURE_STAMP): $(if $(CONFIGURE_NEEDED),FORCE) | $(DEPS_STAMP)
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	$(file > $@.new,$(CMAKE_FLAGS))
	@mv $@.new $@

.PHONY: FORCE
FORCE:

# Asked for by name: always.
deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: $(CONFIGURE_STAMP)
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

run: build
	bash scripts/run.sh $(BUILD_DIR)

demo: build
	bash scripts/demo.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
