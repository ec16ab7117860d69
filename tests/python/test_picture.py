"""Pictures come from the renderer --png uses."""
import io
import subprocess

import numpy as np
import pytest

import virmal


def picture_or_skip(w, **kw):
    try:
        return w.picture(**kw)
    except OSError as e:  # a build without the window has no renderer
        pytest.skip(str(e))


def test_picture_is_the_png_of_the_command_line(binary, tmp_path):
    image = pytest.importorskip("matplotlib.image")
    w = virmal.World(20, 30, seed=777)
    # After one tick the program's picture has been drawn once, as picture() draws it.
    w.step(1)
    got = picture_or_skip(w, width=640, height=400)
    subprocess.run([binary, "--headless", "--rows", "20", "--cols", "30", "--seed", "777", "--ticks", "1", "--png",
                    "p.png", "--picture-size", "640x400", "--log", "p.log", "--quiet"], cwd=tmp_path, check=True,
                   stdout=subprocess.DEVNULL)
    expect = (image.imread(str(tmp_path / "p.png"))[:, :, :3] * 255).round().astype(np.uint8)
    assert got.shape == (400, 640, 3) and got.dtype == np.uint8
    assert np.array_equal(got, expect)
    # The notebook's PNG is the same picture at half the size, and a world drawn is not changed.
    before = w.cells["warriors"].copy()
    shown = image.imread(io.BytesIO(w._repr_png_()))
    assert shown.shape == (506, 960, 3) and np.array_equal(before, w.cells["warriors"])
    assert picture_or_skip(w, view="clear").shape == (1012, 1920, 3)
    with pytest.raises(ValueError):
        w.picture(view="sideways")
    with pytest.raises(ValueError):
        w.picture(width=0)


def test_picture_draws_through_the_qt_module_where_the_build_has_one(binary):
    # The module holds no core of its own and calls this one's: a failure to
    # load it is a fault here, not a build without the window.
    import os
    if not os.path.exists(os.path.join(os.path.dirname(binary), "virmal-gui.so")):
        pytest.skip("a build without the window")
    w = virmal.World(20, 30, seed=777)
    w.step(1)
    got = w.picture(width=64, height=40)
    assert got.shape == (40, 64, 3) and got.dtype == np.uint8
    assert len(np.unique(got.reshape(-1, 3), axis=0)) > 1
    assert np.array_equal(got, w.picture(width=64, height=40))
