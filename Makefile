# Thin wrapper over the CMake presets.
.PHONY: build run test sanitize lint bench bench-deps package package-deps clean

EXAMPLE ?= recursion.pl0

build:
	cmake --preset default >/dev/null
	cmake --build --preset default

# Runs pl0 on a bundled example in build/run, where it leaves its TAB.SYM.
run: build
	@mkdir -p build/run && cp examples/*.pl0 build/run/
	@cd build/run && echo $(EXAMPLE) | ../default/pl0; status=$$?; \
	  echo; echo "(exit status $$status; listing in build/run/TAB.SYM)"

test: build
	ctest --preset default

sanitize:
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize
	ctest --preset sanitize

clean:
	rm -rf build

# clang-format check and clang-tidy over the whole tree. clang-tidy's count
# of the warnings it suppressed in headers outside the tree ("N warnings
# generated.") is dropped; every finding still prints and fails.
lint: build
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')
	@echo "clang-tidy over $$(git ls-files '*.cpp' | grep -vc '^fuzz/') files"
	@bash -c 'set -o pipefail; git ls-files "*.cpp" | grep -v "^fuzz/" | \
	  xargs -P 8 -n 4 clang-tidy -p build/default --quiet 2>&1 | \
	  { grep -Ev "^[0-9]+ warnings? generated\.$$" || true; }'

# Release pl0 against C equivalents of the benchmark programs.
bench:
	bash bench/run.sh

# hyperfine, for make bench (from Debian's packages).
bench-deps:
	apt-get update && apt-get install -y hyperfine

# A Debian package from a release build, checked by lintian when it is
# installed, unpacked and smoke-tested.
package:
	bash tests/package_smoke.sh

# lintian, for make package (from Debian's packages).
package-deps:
	apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends lintian
