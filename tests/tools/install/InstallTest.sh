#!/usr/bin/env bash
# The data source installed as the README says, away from the build: the
# build's outputs are copied to a folder of their own, the README's install
# line copies them from there into a scratch prefix, and the copy is
# deleted again. What then runs from the prefix must find everything it
# loads there (every module's RUNPATH is $ORIGIN alone, no file is missing
# from the README's list) and never reach back into the build folder. The
# test application, installed beside its own manager, lists the source
# below the prefix's twain folder and acquires through it, with the
# installed XML module registered for its run.
#
#   InstallTest.sh BUILD_BIN_FOLDER README.md
set -euo pipefail
bin=$(cd "$1" && pwd)
readme=$2
build=$(dirname "$bin")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vxc-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The README's line, with the prefix for /usr/local.
line=$(grep -E '^ +sudo cp VemorVXC410\.ds .* /usr/local/lib/twain/vemor/$' "$readme") ||
  fail "no install line (sudo cp VemorVXC410.ds ... /usr/local/lib/twain/vemor/) in $readme"
read -r -a words <<<"$line"
files=("${words[@]:2:${#words[@]}-3}")
grep -qE '^ +sudo mkdir -p /usr/local/lib/twain/vemor$' "$readme" || fail "no mkdir line in $readme"

# What the build made, copied away; the test application with its manager
# and the libraries it links.
stage=$scratch/stage
mkdir -p "$stage"
(cd "$bin" && cp VemorVXC410.ds UcxVCam.so DevCore.so BusLink.so KBXml.so XmlDom.so lib*.so powrprof.so \
   twainapp TWAINDSM.so "$stage/")
prefix=$scratch/prefix
mkdir -p "$prefix/lib/twain/vemor" "$prefix/bin"
# The README's words, its file patterns expanded as a shell expands them.
# shellcheck disable=SC2068
(cd "$stage" && cp ${files[@]} "$prefix/lib/twain/vemor/")
(cd "$stage" && cp twainapp TWAINDSM.so lib*.so "$prefix/bin/")
rm -rf "$stage"

# Each installed module looks beside itself only, and finds all it links.
for f in "$prefix"/lib/twain/vemor/* "$prefix"/bin/*; do
  paths=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  [ -z "$paths" ] || [ "$paths" = '$ORIGIN' ] || fail "$(basename "$f") looks in $paths, not beside itself alone"
  missing=$(env -u LD_LIBRARY_PATH ldd "$f" | grep 'not found' || true)
  [ -z "$missing" ] || fail "$(basename "$f") does not find: $missing"
done

# The test application finds the source below the twain folder and
# acquires through it; the loader names every file it loads.
cd "$scratch"
status=0
env -u LD_LIBRARY_PATH LD_DEBUG=files LD_DEBUG_OUTPUT="$scratch/loaded" VXC_HEADLESS=1 \
  "$prefix/bin/twainapp" --simulate --register "$prefix/lib/twain/vemor/KBXml.so" --sources "$prefix/lib/twain" \
  --list >list.log 2>&1 || status=$?
cat list.log
[ "$status" = 0 ] || fail "the listing exits $status"
grep -q 'source "Vemor VXC410" by' list.log || fail "the installed source is not listed"
status=0
env -u LD_LIBRARY_PATH LD_DEBUG=files LD_DEBUG_OUTPUT="$scratch/loaded" VXC_HEADLESS=1 \
  "$prefix/bin/twainapp" --simulate --register "$prefix/lib/twain/vemor/KBXml.so" --sources "$prefix/lib/twain" \
  --source "Vemor VXC410" --xfer memory --pixel rgb --depth 8 --out "$scratch/picture.bmp" --timeout 60000 \
  >run.log 2>&1 || status=$?
cat run.log
[ "$status" = 0 ] || fail "the acquisition exits $status"
grep -q '^1 image(s) received' run.log || fail "no image received"
[ -s "$scratch/picture.bmp" ] || fail "no picture written"

loaded=$(cat "$scratch"/loaded.* | sed -n 's/.*calling init: \(.*\)$/\1/p' | sort -u)
[ -n "$loaded" ] || fail "the loader named nothing it loaded"
echo "$loaded" | grep -q "^$prefix/lib/twain/vemor/VemorVXC410.ds$" || fail "the source was not loaded from the prefix"
echo "$loaded" | grep -q "^$prefix/lib/twain/vemor/KBXml.so$" || fail "the XML module was not loaded from the prefix"
from_build=$(echo "$loaded" | grep -F "$build/" || true)
[ -z "$from_build" ] || fail "loaded from the build folder: $from_build"
echo "every module came from the prefix or the system"
