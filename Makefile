# Build contract: make deps | build | test | bench | demo. BUILD moves the build trees.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_CONFIGURE = cmake --log-level=WARNING

.PHONY: all deps build build-win32 build-win64 build-native test bench demo pictures dist install \
        install64 clean

all: build

deps:
	@tools/install-deps

$(BUILD)/win32/build.ninja: CMakeLists.txt CMakePresets.json cmake/win32.cmake cmake/mingw-i686.cmake
	@$(CMAKE_CONFIGURE) --preset win32 -B $(BUILD)/win32 >/dev/null

$(BUILD)/win64/build.ninja: CMakeLists.txt CMakePresets.json cmake/win32.cmake cmake/mingw-x86_64.cmake
	@$(CMAKE_CONFIGURE) --preset win64 -B $(BUILD)/win64 >/dev/null

$(BUILD)/native/build.ninja: CMakeLists.txt CMakePresets.json cmake/native.cmake
	@$(CMAKE_CONFIGURE) --preset native -B $(BUILD)/native >/dev/null

$(BUILD)/native-bench/build.ninja: CMakeLists.txt CMakePresets.json cmake/native.cmake
	@$(CMAKE_CONFIGURE) --preset native-bench -B $(BUILD)/native-bench >/dev/null

build-win32: deps $(BUILD)/win32/build.ninja
	@cmake --build $(BUILD)/win32 -j $(JOBS)

build-win64: deps $(BUILD)/win64/build.ninja
	@cmake --build $(BUILD)/win64 -j $(JOBS)

build-native: deps $(BUILD)/native/build.ninja
	@cmake --build $(BUILD)/native -j $(JOBS)

build: build-win32 build-win64 build-native

# One ctest run over the three trees, so that its summary line closes the output. The 32-bit
# suite runs in $(BUILD)/wineprefix, the 64-bit one in $(BUILD)/wineprefix64.
# A test that fails runs once more and counts as failed only if it fails again: now and then
# a loaded machine's Wine fails a test program's start before the program ran (no output, a
# hundredth of a second); a fault of the library fails both times.
test: build
	@VXWFLT_WINEPREFIX=$(abspath $(BUILD))/wineprefix tools/wine-run cmd /c exit 0
	@VXWFLT_WINEPREFIX=$(abspath $(BUILD))/wineprefix VXWFLT_ARCH=x64 tools/wine-run cmd /c exit 0
	@printf 'subdirs("native" "win32" "win64")\n' > $(BUILD)/CTestTestfile.cmake
	@cd $(BUILD) && VXWFLT_WINEPREFIX=$(abspath $(BUILD))/wineprefix \
	    ctest -j $(JOBS) --output-on-failure --timeout 600 --repeat until-pass:2

bench: deps build-win32 build-win64 $(BUILD)/native-bench/build.ninja
	@cmake --build $(BUILD)/native-bench -j $(JOBS)
	@BUILD=$(BUILD) bench/run

demo: build-win32 build-win64
	@BUILD=$(BUILD) tools/demo
	@BUILD=$(BUILD) VXWFLT_ARCH=x64 tools/demo

pictures: build-win32
	@BUILD=$(BUILD) tools/pictures

# The release zips of both builds in $(BUILD)/dist, and the 32-bit tree installed into PREFIX
# (PREFIX64 for the 64-bit one: make install64).
dist: build-win32 build-win64
	@cmake --build $(BUILD)/win32 --target dist
	@cmake --build $(BUILD)/win64 --target dist

PREFIX ?= $(BUILD)/install
install: build-win32
	@cmake --install $(BUILD)/win32 --prefix $(PREFIX)

PREFIX64 ?= $(BUILD)/install64
install64: build-win64
	@cmake --install $(BUILD)/win64 --prefix $(PREFIX64)

clean:
	rm -rf $(BUILD)
