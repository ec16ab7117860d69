#!/usr/bin/env python3
"""Writes the page into OUT from the compiled core in BUILT and the page's sources in PAGE:
index.html, virmal.js, virmal-worker.js, virmal-log.js and virmal-core.wasm for a static host, and
virmal.html, the same page in one file that opens from disk."""
import base64
import pathlib
import sys

built, page, out = (pathlib.Path(p) for p in sys.argv[1:4])
glue = (built / "virmal-core.js").read_text()
wasm = (built / "virmal-core.wasm").read_bytes()
worker = glue + "\n" + (page / "worker.js").read_text()
app = (page / "app.js").read_text()
html = (page / "page.html").read_text()


def inline(text):
    # Inside a script element only "</script" would end it early; "<\/" means the same in JavaScript.
    return text.replace("</script", "<\\/script")


(out / "index.html").write_text(html.replace("<!--APP-->", '<script src="virmal.js"></script>'))
(out / "virmal.js").write_text(app)
(out / "virmal-worker.js").write_text(worker)
(out / "virmal-core.wasm").write_bytes(wasm)
log_worker = (page / "logworker.js").read_text()
(out / "virmal-log.js").write_text(log_worker)
single = html.replace(
    "<!--APP-->",
    '<script type="text/plain" id="worker-source">' + inline(worker) + "</script>\n"
    '<script type="text/plain" id="log-worker-source">' + inline(log_worker) + "</script>\n"
    '<script type="text/plain" id="wasm-base64">' + base64.b64encode(wasm).decode() + "</script>\n"
    "<script>" + inline(app) + "</script>")
(out / "virmal.html").write_text(single)
