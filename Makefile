# make run   installs what is missing, builds, starts the app
# make test  installs what is missing, builds, runs every test
BUILD       ?= build
BUILD_TYPE  ?= RelWithDebInfo
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?=
ifneq ($(VORLINT_WERROR),)
CMAKE_FLAGS += -DVORLINT_WERROR=ON
endif

.PHONY: all deps build run test test-asan bench package clean

all: build

deps:
	@./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/vorlint

# Every test: the core's unit tests, the page's unit and page tests and the
# end-to-end suite all run under CTest; then the core's tests once more under
# AddressSanitizer + UBSan.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j 2
	$(MAKE) test-asan

test-asan: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DVORLINT_GUI=OFF -DVORLINT_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-asan -j $(JOBS)
	ctest --test-dir $(BUILD)-asan --output-on-failure -j 2

bench: build
	cmake --build $(BUILD) --target bench

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(BUILD)-asan ui/dist
