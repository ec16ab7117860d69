#!/usr/bin/env bash
# Makes the Debian package from a build folder and checks it as a user would
# get it: the files it holds, the libraries it depends on, the desktop entry
# and metainfo as the validators see them, the man page against --help, and
# a run of the unpacked program that needs its window module.
#   check-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/virmal-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

(cd "$build" && "${CPACK:-cpack}" -G DEB -B "$work/out" >"$work/cpack.txt" 2>&1) || { cat "$work/cpack.txt"; fail "cpack failed"; }
debs=("$work"/out/virmal_*.deb)
[[ -f ${debs[0]} ]] || fail "cpack made no virmal_*.deb"
deb=${debs[0]}

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's#^\./#/#' >"$work/contents.txt"
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
for f in /usr/bin/virmal "/usr/lib/$arch/virmal/virmal-gui.so" /usr/share/applications/virmal.desktop \
         /usr/share/icons/hicolor/scalable/apps/virmal.svg /usr/share/metainfo/org.virmal.virmal.metainfo.xml \
         /usr/share/man/man1/virmal.1.gz; do
  grep -qx "$f" "$work/contents.txt" || fail "$f is missing from $(basename "$deb")"
done

# No maintainer scripts: nothing to run on install or removal, and nothing that
# keeps the package in state rc after apt remove.
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm; do
  [[ ! -e $work/control/$script ]] || fail "$(basename "$deb") has a $script: $(tr '\n' ' ' <"$work/control/$script")"
done

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libavcodec59 libavformat59 libswscale6; do
  [[ $depends == *"$lib "* || $depends == *"$lib," || $depends == *"$lib" ]] || fail "Depends lacks $lib: $depends"
done

root=$work/root
dpkg -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/virmal.desktop" || fail "desktop-file-validate refused the entry"
# A dump opened from a file manager reaches the window as its one word.
grep -qx 'Exec=virmal %f' "$root/usr/share/applications/virmal.desktop" || fail "the desktop entry does not take a file (%f)"
appstreamcli validate-tree --no-net "$root" >"$work/appstream.txt" 2>&1 ||
  { cat "$work/appstream.txt"; fail "appstreamcli refused the metainfo"; }

# Every option the help names is in the man page.
program=$root/usr/bin/virmal
"$program" --help >"$work/help.txt"
zcat "$root/usr/share/man/man1/virmal.1.gz" | sed 's/\\-/-/g' >"$work/man.txt"
while read -r option; do
  grep -q -- "$option" "$work/man.txt" || fail "the man page lacks $option"
done < <(grep -o -- '--[a-z][a-z0-9-]*' "$work/help.txt" | sort -u)

# The unpacked program finds its module under ../lib/ARCH/virmal and draws a picture.
mkdir "$work/run"
(cd "$work/run" && QT_QPA_PLATFORM=offscreen "$program" --headless --rows 4 --cols 5 --seed 3 --ticks 4 --quiet \
   --picture-size 200x100 --png map.png >out.txt 2>err.txt) || { cat "$work/run/err.txt"; fail "the unpacked program failed"; }
[[ $(head -c 4 "$work/run/map.png" | od -An -tx1 | tr -d ' ') == 89504e47 ]] || fail "the unpacked program wrote no PNG"
grep -q '^ticks 4 ' "$work/run/out.txt" || fail "unexpected summary: $(cat "$work/run/out.txt")"
# The Python module, when the build makes one: in the package, importable from the unpacked tree,
# and finding the Qt module from its own place for a picture.
if [[ -n ${PYTHON_MODULE_DIR:-} ]]; then
  modules=("$root$PYTHON_MODULE_DIR"/virmal.cpython-*.so)
  [[ -f ${modules[0]} && -f $root$PYTHON_MODULE_DIR/virmal.pyi ]] || fail "the Python module is missing from $PYTHON_MODULE_DIR"
  (cd "$work/run" && PYTHONPATH="$root$PYTHON_MODULE_DIR" QT_QPA_PLATFORM=offscreen "$PYTHON" -c '
import virmal
w = virmal.World(4, 5, seed=3)
assert w.step(4) == 4
assert w.picture(200, 100).shape == (100, 200, 3)
' >py.txt 2>&1) || { cat "$work/run/py.txt"; fail "the unpacked Python module failed"; }
fi
echo "package: $(basename "$deb") holds the program, its module, desktop entry, icon, metainfo and man page; its program runs"
