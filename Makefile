# make run  - install what is missing, build, start the program with a simulated QM-X as COM1
# make test - install what is missing, build, run every test
# make install - install into PREFIX (default /usr/local), below DESTDIR when given
# make package - a Release build with Debian's hardening flags and a Debian package of it
#   (build-package/qmx_VERSION_ARCH.deb)
# make fuzz - run the fuzz program of each file reader for FUZZ_SECONDS (default 60)
# make sanitize - build the shutdown, sampling-thread and file tests under ASan and UBSan, and the
#   threaded tests under TSan, and run them
# make format, make check-format - lay out every C++ file by .clang-format, or only check it
# make check-spreadsheet - LibreOffice Calc (installed for this target only) opens an exported CSV
#   and saves it as xlsx, CSV and tab text, which must read back equal
# make check-printer - CUPS with a cups-pdf queue (installed for this target only): Letter chosen
#   in the toolkit's own Print Setup reaches the queue's PDFs, titled with the document's title
BUILD ?= build
PACKAGES := cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libgtest-dev libgmock-dev \
            libbenchmark-dev fonts-wqy-microhei fonts-dejavu-core xvfb xauth poppler-utils \
            clang-format locales desktop-file-utils appstream groff-base \
            qt6-translations-l10n zlib1g-dev libxlsxwriter-dev \
            shared-mime-info libqt6sql6-sqlite libpq-dev postgresql
# A locale that writes a decimal comma: the tests that show, read and write numbers run under it.
COMMA_LOCALE := de_DE.UTF-8
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc)
# Most tests wait on a simulated instrument, a pseudo-terminal, a server or a timer rather than
# compute: twice as many at once as there are cores keeps the cores busy.
TEST_JOBS ?= $(shell echo $$(( 2 * $$(nproc) )))

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_READERS := recording spreadsheet udisk

PREFIX ?= /usr/local
comma := ,

.PHONY: all deps build test run bench fuzz sanitize format check-format clean install package \
        check-spreadsheet check-printer

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | \
	  grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi
	@locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8' || { echo "Generating $(COMMA_LOCALE)"; \
	  $(SUDO) localedef -i de_DE -f UTF-8 $(COMMA_LOCALE); }

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Warnings are errors here and in CI (.ci/run calls this target), never in a user's build.
test: deps
	cmake -S . -B $(BUILD) -G Ninja -DQMX_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS) --timeout 300

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# dpkg-shlibdeps (dpkg-dev) finds the packages the binaries need at run time; dpkg-buildflags
# gives the flags a Debian package is built with (hardening included). Its own folder: a
# packager's Release build, where a warning never stops the build.
PACKAGE_BUILD ?= build-package
package: PACKAGES += dpkg-dev
package: deps
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	  CFLAGS="$$(dpkg-buildflags --get CFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && rm -f qmx_*.deb && cpack -G DEB
	@# CPack adds maintainer scripts that run ldconfig for any library below /usr/lib; ours are
	@# private (opened by path), and dpkg's triggers do the rest, so the package goes without.
	cd $(PACKAGE_BUILD) && deb=$$(ls qmx_*.deb) && rm -rf deb-root && dpkg-deb -R $$deb deb-root && \
	  rm -f deb-root/DEBIAN/postinst deb-root/DEBIAN/postrm && \
	  dpkg-deb --root-owner-group -Zxz -b deb-root $$deb >/dev/null && rm -rf deb-root

check-spreadsheet: PACKAGES += libreoffice-calc-nogui
check-spreadsheet: build
	tools/checks/spreadsheet_roundtrip.sh $(BUILD)

check-printer: PACKAGES += cups cups-client printer-driver-cups-pdf
check-printer: build
	tools/checks/printer_check.sh $(BUILD)

# Every tracked C++ file, laid out as .clang-format says.
CXX_FILES = $(shell git ls-files '*.cpp' '*.h')

format: deps
	clang-format -i $(CXX_FILES)

check-format: deps
	clang-format --dry-run --Werror $(CXX_FILES)

bench: build
	$(BUILD)/bin/qmx-bench

# The simulator opens a pseudo-terminal, maps it as COM1 in the program's config.ini and makes it
# the program's instrument (model, groups, port), so a newcomer records without an instrument. Without a display the program runs on a
# virtual one.
run: build
	@$(BUILD)/bin/qmx-sim --model QM-X --groups 2 --install COM1 > $(BUILD)/sim.log 2>&1 & \
	sim=$$!; trap 'kill $$sim 2>/dev/null' EXIT INT TERM; sleep 0.5; \
	if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then $(BUILD)/bin/qmx $(ARGS); \
	else echo "No display: running under xvfb-run"; xvfb-run -a $(BUILD)/bin/qmx $(ARGS); fi

# Each reader's fuzz program for FUZZ_SECONDS, from the corpus in fuzz/corpus and the crashes found
# so far (replayed under the sanitizers first); what it finds new
# stays in the build folder, crashes land in fuzz/crashes/<reader>/, which `make test` replays.
fuzz: PACKAGES += clang
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DQMX_FUZZ=ON -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_READERS))
	@for r in $(FUZZ_READERS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$r fuzz/crashes/$$r; \
	  echo "== fuzz_$$r for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/bin/fuzz_$$r -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=fuzz/crashes/$$r/ $(FUZZ_BUILD)/corpus/$$r fuzz/corpus/$$r \
	    fuzz/crashes/$$r || exit 1; \
	done

# The tests that stop the sampling thread while it waits for a silent instrument, the one that
# closes the program meanwhile, and the recording and file commands of the main view (a close
# writes the recording as the view goes), under AddressSanitizer and UndefinedBehaviorSanitizer;
# then the tests of every kind of thread the program runs (sampling thread, serial port watcher,
# chart helper, the recording file's second reader, shutdown) under ThreadSanitizer.
# A developer's target, not part of `make test`: the instrumented builds take long. Warnings are
# the plain build's business (-Werror there): under the sanitizers gcc warns of other paths.
SAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
# Leak checks off: fontconfig's caches and the test process's resource library are reported
# as leaks at exit, which would hide what these tests look for.
SAN_ASAN_OPTIONS ?= detect_leaks=0
SAN_TESTS := test_app:Shutdown.*:AppTest.ClosingTheView*:RecordTest.*:FileCommands.* \
  test_files:RecordingFile.*:FuzzReplay.* \
  test_acquisition:SamplingThreadTest.*
TSAN_TESTS := test_acquisition:SamplingThreadTest.* \
  test_link:SerialPortTest.*:SerialPortOpen.*:InstrumentLinkTest.* \
  test_chart:ChartPicture.*:ChartCurves.* \
  test_files:RecordingFile.* \
  test_app:Shutdown.*:AppTest.ClosingTheView*:RecordTest.*:FileCommands.*
# Qt's own libraries are not built for ThreadSanitizer: what happens inside them (the file
# dialog's own threads) is suppressed in tools/checks/tsan.supp, with the reason.
SAN_TSAN_OPTIONS ?= halt_on_error=1 second_deadlock_stack=1 \
  suppressions=$(CURDIR)/tools/checks/tsan.supp

# Builds the programs of a list of "program:filter" in a folder and runs each filter.
define san_run
	cmake -S . -B $(1) -G Ninja -DQMX_SANITIZE=$(2) -DQMX_WERROR=OFF
	cmake --build $(1) -j $(JOBS) --target $(sort $(foreach t,$(3),$(firstword $(subst :, ,$(t)))))
	@for t in $(3); do \
	  program=$${t%%:*}; filter=$${t#*:}; \
	  echo "== $(2): $$program --gtest_filter=$$filter"; \
	  $(4) $(1)/bin/$$program --gtest_filter="$$filter" || exit 1; \
	done
endef

sanitize: deps
	$(call san_run,$(SAN_BUILD),address$(comma)undefined,$(SAN_TESTS),ASAN_OPTIONS=$(SAN_ASAN_OPTIONS) UBSAN_OPTIONS=print_stacktrace=1)
	$(call san_run,$(TSAN_BUILD),thread,$(TSAN_TESTS),TSAN_OPTIONS="$(SAN_TSAN_OPTIONS)")

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(SAN_BUILD) $(TSAN_BUILD)
