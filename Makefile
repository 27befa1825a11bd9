# Thin wrapper over the CMake presets.
.PHONY: build run test test-deps sanitize lint bench bench-deps package package-deps clean web web-deps web-test vscode

EXAMPLE ?= recursion.pl0
# make run PRESET=bare builds as a fresh machine does: without the tests,
# the grader or the native code, whatever is installed.
PRESET ?= default
DEPS = bash packaging/deps.sh

# Configures PRESET and prints only what it leaves out (pl0check, the
# tests or the native code, for want of their packages): one line each.
define configure
	@mkdir -p build
	@cmake --preset $(1) > build/configure-$(1).log || { cat build/configure-$(1).log; exit 1; }
	@sed -n 's/^-- \(.*not built.*\|native code: off.*\)/\1/p' build/configure-$(1).log
endef

build: test-deps
	$(call configure,default)
	cmake --build --preset default

# Builds pl0 alone (with FILE, pl0run alone) and runs it on a bundled
# example in build/run, where it leaves its TAB.SYM; with FILE=path, runs
# pl0run on that file (any path) with the listing in build/run/TAB.SYM.
# Either way it prints the exit status, and names the listing only when
# one was written. It needs the compiler and the build tools, nothing else.
run:
	$(call configure,$(PRESET))
	@cmake --build --preset $(PRESET) --target $(if $(strip $(FILE)),pl0run,pl0) > build/build-$(PRESET).log \
	  || { cat build/build-$(PRESET).log; exit 1; }
	@mkdir -p build/run && rm -f build/run/TAB.SYM
ifeq ($(strip $(FILE)),)
	@cp examples/*.pl0 build/run/
	@cd build/run && echo '$(EXAMPLE)' | ../$(PRESET)/pl0; status=$$?; echo; \
	  if [ -s TAB.SYM ]; then listing="listing in build/run/TAB.SYM"; else listing="no listing written"; fi; \
	  echo "(exit status $$status; $$listing)"
else
	@build/$(PRESET)/pl0run --listing=build/run/TAB.SYM -- '$(FILE)'; status=$$?; echo; \
	  if [ -s build/run/TAB.SYM ]; then listing="listing in build/run/TAB.SYM"; else listing="no listing written"; fi; \
	  echo "(exit status $$status; $$listing)"
endif

# The suite under pl0_measure: it prints the peak memory and temporary disk
# use of every test process together, and fails the run above 1 GB of
# either. JOBS=16 runs sixteen tests at a time.
test: build
	build/default/tests/pl0_measure 1024 ctest --preset default $(if $(JOBS),-j $(JOBS))

sanitize: test-deps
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
	@$(DEPS) lint
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')
	@echo "clang-tidy over $$(git ls-files '*.cpp' | grep -vc '^fuzz/') files"
	@git ls-files '*.cpp' | grep -v '^fuzz/' | xargs -P 8 -n 4 sh -c \
	  'out=$$(clang-tidy -p build/default --quiet "$$@" 2>&1); status=$$?; \
	   out=$$(printf "%s\n" "$$out" | grep -Ev "^[0-9]+ warnings? generated\.$$"); \
	   [ -z "$$out" ] || printf "%s\n" "$$out"; exit $$status' clang-tidy

# Release pl0 against C equivalents of the benchmark programs; pl0lsp's
# edit-to-diagnostics time and its memory with 50 documents open; what a step
# limit costs (pl0run --max-steps on loops that never end, whole runs in the
# page's module after make web); then pl0check over 10 000 generated
# programs beside one pl0run per program, and its peak memory over 100 000.
bench: bench-deps
	bash bench/run.sh
	bash bench/limits.sh
	bash bench/lsp.sh
	bash bench/grade.sh
	bash bench/grade_memory.sh

# What the build and the tests need, from Debian's packages (the lines of
# packaging/debian-packages for build and test): installed when one is
# missing, as root; otherwise the one apt-get line that would install them
# is printed, and make stops.
test-deps:
	@$(DEPS) build test

# hyperfine, Lua 5.4, LuaJIT and Google Benchmark, for make bench.
bench-deps:
	@$(DEPS) build bench

# A Debian package from a release build, checked by lintian when it is
# installed, unpacked and smoke-tested.
package: package-deps
	bash tests/package_smoke.sh

# lintian and dpkg-dev, for make package (from Debian's packages).
package-deps:
	@$(DEPS) build package

# The playground: the same library compiled to WebAssembly, the page in
# build/web/ and build/web/pl0.js for node (Emscripten, node, Chromium and
# the npm packages from make web-deps).
web:
	bash web/build.sh

web-deps:
	bash web/deps.sh

# The VS Code extension as build/vscode/pl0.vsix (the npm packages pinned
# in editors/vscode/package-lock.json; node and npm as make web-deps
# installs them).
vscode:
	bash editors/vscode/build.sh

# Every golden case on node build/web/pl0.js, the page's module reporting
# the errors pl0run reports, the page's core.js agreeing with the programs,
# node build/web/pl0.js beside pl0 (signals, FIFOs, limits), the page's
# module continuing for a minute and at its nesting limit ten times over,
# generated programs on the module each program's code is made into,
# against the reference loop, the page's language server answering as
# pl0lsp does, then the page in headless Chromium (screenshots in
# build/web-test/) and at its limits (another minute); and the VS Code
# extension's package, its client under node and its grammar.
web-test: web build vscode
	bash web/test/golden.sh
	node --test web/test/diagnostics.test.mjs web/test/core.test.mjs web/test/node.test.mjs \
	  web/test/continue.test.mjs web/test/stack.test.mjs web/test/made_code.test.mjs \
	  web/test/lsp.test.mjs editors/vscode/test/extension.test.mjs
	cd web && node test/browser.mjs
	cd web && node test/limits.mjs
