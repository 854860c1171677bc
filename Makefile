# Build contract: make deps | build | test | bench | demo. BUILD moves the build trees.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_CONFIGURE = cmake --log-level=WARNING

.PHONY: all deps build build-win32 build-native test bench demo pictures dist install clean

all: build

deps:
	@tools/install-deps

$(BUILD)/win32/build.ninja: CMakeLists.txt CMakePresets.json cmake/win32.cmake cmake/mingw-i686.cmake
	@$(CMAKE_CONFIGURE) --preset win32 -B $(BUILD)/win32 >/dev/null

$(BUILD)/native/build.ninja: CMakeLists.txt CMakePresets.json cmake/native.cmake
	@$(CMAKE_CONFIGURE) --preset native -B $(BUILD)/native >/dev/null

$(BUILD)/native-bench/build.ninja: CMakeLists.txt CMakePresets.json cmake/native.cmake
	@$(CMAKE_CONFIGURE) --preset native-bench -B $(BUILD)/native-bench >/dev/null

build-win32: deps $(BUILD)/win32/build.ninja
	@cmake --build $(BUILD)/win32 -j $(JOBS)

build-native: deps $(BUILD)/native/build.ninja
	@cmake --build $(BUILD)/native -j $(JOBS)

build: build-win32 build-native

# One ctest run over both trees, so that its summary line closes the output.
test: build
	@VXWFLT_WINEPREFIX=$(abspath $(BUILD))/wineprefix tools/wine-run cmd /c exit 0
	@printf 'subdirs("native" "win32")\n' > $(BUILD)/CTestTestfile.cmake
	@cd $(BUILD) && VXWFLT_WINEPREFIX=$(abspath $(BUILD))/wineprefix \
	    ctest -j $(JOBS) --output-on-failure --timeout 600

bench: deps build-win32 $(BUILD)/native-bench/build.ninja
	@cmake --build $(BUILD)/native-bench -j $(JOBS)
	@BUILD=$(BUILD) bench/run

demo: build-win32
	@BUILD=$(BUILD) tools/demo

pictures: build-win32
	@BUILD=$(BUILD) tools/pictures

# The release zips in $(BUILD)/dist, and the same tree installed into PREFIX.
dist: build-win32
	@cmake --build $(BUILD)/win32 --target dist

PREFIX ?= $(BUILD)/install
install: build-win32
	@cmake --install $(BUILD)/win32 --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
