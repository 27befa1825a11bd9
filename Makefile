# Thin wrapper over the CMake presets.
.PHONY: build run test test-deps sanitize lint bench bench-deps package package-deps clean web web-deps web-test

EXAMPLE ?= recursion.pl0

build:
	cmake --preset default >/dev/null
	cmake --build --preset default

# Runs pl0 on a bundled example in build/run, where it leaves its TAB.SYM;
# with FILE=path, runs pl0run on that file (any path) with the listing in
# build/run/TAB.SYM. Either way it prints the exit status, and names the
# listing only when one was written.
run: build
	@mkdir -p build/run && rm -f build/run/TAB.SYM
ifeq ($(strip $(FILE)),)
	@cp examples/*.pl0 build/run/
	@cd build/run && echo '$(EXAMPLE)' | ../default/pl0; status=$$?; echo; \
	  if [ -s TAB.SYM ]; then listing="listing in build/run/TAB.SYM"; else listing="no listing written"; fi; \
	  echo "(exit status $$status; $$listing)"
else
	@build/default/pl0run --listing=build/run/TAB.SYM -- '$(FILE)'; status=$$?; echo; \
	  if [ -s build/run/TAB.SYM ]; then listing="listing in build/run/TAB.SYM"; else listing="no listing written"; fi; \
	  echo "(exit status $$status; $$listing)"
endif

# The suite under pl0_measure: it prints the peak memory and temporary disk
# use of every test process together, and fails the run above 1 GB of
# either. JOBS=16 runs sixteen tests at a time.
test: build
	build/default/tests/pl0_measure 1024 ctest --preset default $(if $(JOBS),-j $(JOBS))

sanitize:
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize
	ctest --preset sanitize

clean:
	rm -rf build

# clang-format check and clang-tidy over the whole tree. clang-tidy's count
# of the warnings it suppressed in headers outside the tree ("N warnings
# generated.") is dropped, each run's output printed in one piece; every
# finding still prints and fails.
lint: build
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')
	@echo "clang-tidy over $$(git ls-files '*.cpp' | grep -vc '^fuzz/') files"
	@git ls-files '*.cpp' | grep -v '^fuzz/' | xargs -P 8 -n 4 sh -c \
	  'out=$$(clang-tidy -p build/default --quiet "$$@" 2>&1); status=$$?; \
	   out=$$(printf "%s\n" "$$out" | grep -Ev "^[0-9]+ warnings? generated\.$$"); \
	   [ -z "$$out" ] || printf "%s\n" "$$out"; exit $$status' clang-tidy

# Release pl0 against C equivalents of the benchmark programs; what a step
# limit costs (pl0run --max-steps on loops that never end, whole runs in the
# page's module after make web); then pl0check over 10 000 generated
# programs beside one pl0run per program.
bench:
	bash bench/run.sh
	bash bench/limits.sh
	bash bench/grade.sh

# What the build, make test, make sanitize, make lint and the fuzz targets
# need, from Debian's packages; installed only when one of them is missing.
# pl0check writes its reports with nlohmann-json3-dev (3.11.2 or later) and
# libtinyxml2-dev (9.0.0 or later), which CMake checks; its tests read them
# with prove (perl), xmllint (libxml2-utils) and jq.
TEST_PACKAGES = g++ cmake ninja-build make libgtest-dev groff-base clang-format clang-tidy \
  bash-completion clang libclang-rt-dev nlohmann-json3-dev libtinyxml2-dev perl libxml2-utils jq libxbyak-dev
test-deps:
	@missing=$$(for p in $(TEST_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | \
	  grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi

# hyperfine, Lua 5.4 and LuaJIT, for make bench (from Debian's packages).
bench-deps:
	apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
	  hyperfine lua5.4 luajit

# A Debian package from a release build, checked by lintian when it is
# installed, unpacked and smoke-tested.
package:
	bash tests/package_smoke.sh

# lintian, for make package (from Debian's packages).
package-deps:
	apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends lintian

# The playground: the same library compiled to WebAssembly, the page in
# build/web/ and build/web/pl0.js for node (Emscripten, node, Chromium and
# the npm packages from make web-deps).
web:
	@command -v em++ >/dev/null || { echo "em++ not found: make web-deps" >&2; exit 1; }
	bash web/build.sh

web-deps:
	bash web/deps.sh

# Every golden case on node build/web/pl0.js, the page's module reporting
# the errors pl0run reports, the page's core.js agreeing with the programs,
# node build/web/pl0.js beside pl0 (signals, FIFOs, limits) and the page's
# module continuing for a minute, then the page in headless Chromium
# (screenshots in build/web-test/) and at its limits (another minute).
web-test: web build
	bash web/test/golden.sh
	node --test web/test/diagnostics.test.mjs web/test/core.test.mjs web/test/node.test.mjs \
	  web/test/continue.test.mjs
	cd web && node test/browser.mjs
	cd web && node test/limits.mjs
