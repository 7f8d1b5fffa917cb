#!/usr/bin/env python3
"""Side-by-side timing of Rastrum's ImageProcess against well-known C
implementations of the same operations, in one run on one machine.

  method 0     Floyd-Steinberg      Pillow  Image.convert("1") (RGB in)
  methods 1-4  ordered dither       ImageMagick  -colorspace Gray -ordered-dither
  method 5     fixed threshold      ImageMagick  -colorspace Gray -threshold 50%
  method 7     local mean binarise  OpenCV  cvtColor + adaptiveThreshold(MEAN_C)

Only the operation is timed: Rastrum's ImageProcess in memory mode (a BMP file
image in memory in, a 1-bit BMP out); Pillow's and OpenCV's calls on images
already in memory; for ImageMagick, which has no in-process binding here, the
time of `convert page.mpc <op> null:` minus that of `convert page.mpc null:`
(MPC is ImageMagick's memory-mapped pixel cache, so reading it is nearly free).
Every figure is the best of several repetitions, ours and the peer's taken
alternately so that both see the same machine load.

Thread counts are made equal by CPU affinity: for the "1 CPU" rows both sides
run on one logical processor (OpenCV with setNumThreads(1), ImageMagick with
MAGICK_THREAD_LIMIT=1); Rastrum starts its row-band workers as always, but they
share that one processor.

The peers come from Debian (python3-pil, python3-opencv, imagemagick); they are
installed here when missing, for this benchmark only.

  python3 bench/imaging_process/compare.py [--lib build/runtime/Rastrum.dll]
      [--sizes 812x1218,1200x1800,2400x3600] [--reps 5] [--readme bench/README.md]
"""
import argparse
import ctypes
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

PEER_PACKAGES = ["python3-pil", "python3-opencv", "python3-numpy", "imagemagick"]


def ensure_peers():
    try:
        import numpy  # noqa: F401
        import PIL  # noqa: F401
        import cv2  # noqa: F401
        if shutil.which("convert") and os.path.exists("/usr/bin/convert"):
            return
    except ImportError:
        pass
    if os.environ.get("RASTRUM_COMPARE_REEXEC"):
        sys.exit("the peer libraries are still missing after installing them")
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True, env=env)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq"] + PEER_PACKAGES, check=True, env=env)
    # Debian's modules belong to Debian's interpreter.
    os.environ["RASTRUM_COMPARE_REEXEC"] = "1"
    os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)


ensure_peers()
import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402
import cv2  # noqa: E402

CONVERT = "/usr/bin/convert"


class ImageDataRec(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("size", ctypes.c_int32)]


class GrayParamRec(ctypes.Structure):
    _fields_ = [("RGBMinValueRatio", ctypes.c_float), ("method", ctypes.c_int32),
                ("MaxGray", ctypes.c_int32)]


class WaveletParamRec(ctypes.Structure):
    _fields_ = [("BorderEnhance", ctypes.c_float), ("BrightEnhance", ctypes.c_float),
                ("levels", ctypes.c_int32)]


class BrightContrastRec(ctypes.Structure):
    _fields_ = [("brightness", ctypes.c_int32), ("contrast", ctypes.c_int32)]


class LocalBinarizeParamRec(ctypes.Structure):
    _fields_ = [("BlockSize", ctypes.c_int32), ("AdjustValue", ctypes.c_int32),
                ("LowThreshold", ctypes.c_int32), ("HighThreshold", ctypes.c_int32)]


class BackgroundParamRec(ctypes.Structure):
    _fields_ = [("BackgroundGray", ctypes.c_int32), ("threshold", ctypes.c_int32)]


class TrimParamRec(ctypes.Structure):
    _fields_ = [("trimTop", ctypes.c_uint32), ("trimBottom", ctypes.c_uint32)]


def label_page(width, height, seed=1):
    """A label-like RGB page: text strokes, a barcode, a colour photo area."""
    rng = np.random.default_rng(seed)
    page = np.full((height, width, 3), 255, np.uint8)
    y, x = np.mgrid[0:height, 0:width]
    cell_x, cell_y = x % 40, y % 48
    text = (y < height // 3) & (cell_y > 8) & (cell_y < 40) & (cell_x > 4) & (cell_x < 34) & \
        (((cell_x // 5) + (cell_y // 7) + (x // 40)) % 3 == 0)
    page[text] = 16
    module = max(width // 240, 1)
    bars = ((((x // module).astype(np.uint64) * 2654435761) >> 29) & 1).astype(bool)
    page[(y >= height // 3) & (y < height // 2) & bars] = 0
    photo = (y >= height // 2) & (x > width // 8) & (x < width - width // 8)
    noise = rng.integers(0, 16, size=(height, width))
    r = (x * 255 // width + noise) & 255
    g = (y * 255 // height + noise) & 255
    b = ((x + y) * 127 // (width + height) + 64 + noise) & 255
    photo_rgb = np.stack([r, g, b], axis=-1).astype(np.uint8)
    page[photo] = photo_rgb[photo]
    return page


def bmp24_top_down(rgb):
    """A 24-bit top-down BMP file image, as the renderer builds in memory."""
    height, width, _ = rgb.shape
    stride = (width * 3 + 3) // 4 * 4
    rows = np.zeros((height, stride), np.uint8)
    rows[:, :width * 3] = rgb[:, :, ::-1].reshape(height, width * 3)
    pixels = rows.tobytes()
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    return header + info + pixels


class Rastrum:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.lib.ImageProcess.restype = ctypes.c_int32
        self.lib.ImageProcess.argtypes = [
            ctypes.POINTER(ImageDataRec), ctypes.c_uint32, ctypes.c_int32,
            ctypes.POINTER(GrayParamRec), ctypes.c_uint32, ctypes.POINTER(WaveletParamRec),
            ctypes.POINTER(BrightContrastRec), ctypes.c_uint32,
            ctypes.POINTER(LocalBinarizeParamRec), ctypes.POINTER(BackgroundParamRec),
            ctypes.POINTER(TrimParamRec), ctypes.POINTER(ImageDataRec)]
        self.lib.ImageDataDestroy.argtypes = [ctypes.POINTER(ctypes.c_void_p)]

    def process(self, bmp_buffer, size, method, block=21, adjust=10):
        inp = ImageDataRec(ctypes.cast(bmp_buffer, ctypes.c_void_p), size)
        out = ImageDataRec(None, 0)
        gray = GrayParamRec(0.6, 0, 100)
        wavelet = WaveletParamRec(1.0, 1.0, 1)
        bc = BrightContrastRec(0, 0)
        local = LocalBinarizeParamRec(block, adjust, 10, 255)
        background = BackgroundParamRec(255, 128)
        trim = TrimParamRec(0, 0)
        t0 = time.perf_counter()
        rc = self.lib.ImageProcess(ctypes.byref(inp), method, 0, ctypes.byref(gray), 0,
                                   ctypes.byref(wavelet), ctypes.byref(bc), 128,
                                   ctypes.byref(local), ctypes.byref(background),
                                   ctypes.byref(trim), ctypes.byref(out))
        elapsed = time.perf_counter() - t0
        if rc != 0:
            raise RuntimeError("ImageProcess returned %d" % rc)
        data = ctypes.c_void_p(out.data)
        self.lib.ImageDataDestroy(ctypes.byref(data))
        return elapsed


def run_convert(args, threads):
    env = dict(os.environ, MAGICK_THREAD_LIMIT=str(threads))
    t0 = time.perf_counter()
    subprocess.run([CONVERT] + args, check=True, env=env)
    return time.perf_counter() - t0


IM_OPS = {
    1: ["-colorspace", "Gray", "-ordered-dither", "h16x16o"],
    2: ["-colorspace", "Gray", "-ordered-dither", "o2x2"],
    3: ["-colorspace", "Gray", "-ordered-dither", "o8x8"],
    4: ["-colorspace", "Gray", "-ordered-dither", "h16x16o"],
    5: ["-colorspace", "Gray", "-threshold", "50%"],
}


def best(fn, reps):
    return min(fn() for _ in range(reps))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    parser = argparse.ArgumentParser()
    parser.add_argument("--lib", default=os.path.join(root, "build", "runtime", "Rastrum.dll"))
    parser.add_argument("--sizes", default="812x1218,1200x1800,2400x3600")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--cpus", default="1,4", help="CPU counts for the method 7 rows")
    parser.add_argument("--readme", help="replace this area's section of the given README")
    args = parser.parse_args()

    rastrum = Rastrum(args.lib)
    all_cpus = sorted(os.sched_getaffinity(0))
    one_cpu = {all_cpus[-1]}
    sizes = [tuple(int(v) for v in s.split("x")) for s in args.sizes.split(",")]
    rows = []
    tmp = tempfile.mkdtemp(prefix="rastrum_compare_")
    try:
        for width, height in sizes:
            rgb = label_page(width, height)
            bmp = bmp24_top_down(rgb)
            buf = ctypes.create_string_buffer(bmp, len(bmp))
            pixels = width * height
            pil_image = Image.fromarray(rgb, "RGB")
            bgr = np.ascontiguousarray(rgb[:, :, ::-1])
            mpc = os.path.join(tmp, "page.mpc")
            Image.fromarray(rgb, "RGB").save(os.path.join(tmp, "page.png"))
            subprocess.run([CONVERT, os.path.join(tmp, "page.png"), mpc], check=True)

            def ours(method, **kw):
                return lambda: rastrum.process(buf, len(bmp), method, **kw)

            def pillow():
                t0 = time.perf_counter()
                pil_image.convert("1")
                return time.perf_counter() - t0

            os.sched_setaffinity(0, one_cpu)
            # Method 0 against Pillow, one CPU each (Pillow is single-threaded).
            a = b = float("inf")
            for _ in range(args.reps):
                a = min(a, ours(0)())
                b = min(b, pillow())
            rows.append((width, height, "0 Floyd-Steinberg", "Pillow convert('1')", 1, a, b, pixels))
            # Methods 1-5 against ImageMagick, one thread each.
            base = best(lambda: run_convert([mpc, "null:"], 1), args.reps)
            for method in range(1, 6):
                a = b = float("inf")
                for _ in range(args.reps):
                    a = min(a, ours(method)())
                    b = min(b, run_convert([mpc] + IM_OPS[method] + ["null:"], 1))
                peer = max(b - base, 1e-9)
                rows.append((width, height, "%d %s" % (method, "threshold" if method == 5 else
                                                       "ordered dither"),
                             "ImageMagick " + " ".join(IM_OPS[method][2:]), 1, a, peer, pixels))
            # Method 7 against OpenCV at equal CPU counts.
            # Most CPUs first: OpenCV's thread pool keeps the size it starts with.
            for cpus in sorted((int(c) for c in args.cpus.split(",")), reverse=True):
                os.sched_setaffinity(0, set(all_cpus[-cpus:]))
                cv2.setNumThreads(cpus)
                for block in (21, 351):
                    def opencv():
                        t0 = time.perf_counter()
                        gray = cv2.cvtColor(bgr, cv2.COLOR_BGR2GRAY)
                        cv2.adaptiveThreshold(gray, 255, cv2.ADAPTIVE_THRESH_MEAN_C,
                                              cv2.THRESH_BINARY, block, 10)
                        return time.perf_counter() - t0
                    a = b = float("inf")
                    for _ in range(args.reps):
                        a = min(a, ours(7, block=block)())
                        b = min(b, opencv())
                    rows.append((width, height, "7 local mean, block %d" % block,
                                 "OpenCV adaptiveThreshold", cpus, a, b, pixels))
            os.sched_setaffinity(0, set(all_cpus))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    lines = ["| page | method | peer | CPUs | Rastrum ns/px | peer ns/px | peer / Rastrum |",
             "|---|---|---|---|---|---|---|"]
    for width, height, method, peer, cpus, a, b, pixels in rows:
        lines.append("| %d x %d | %s | %s | %d | %.2f | %.2f | %.1f |" % (
            width, height, method, peer, cpus, a * 1e9 / pixels, b * 1e9 / pixels, b / a))
    table = "\n".join(lines)
    print(table)
    if args.readme:
        begin, end = "<!-- imaging_process compare: begin -->", "<!-- imaging_process compare: end -->"
        text = open(args.readme).read()
        block = "%s\n%s\n%s" % (begin, table, end)
        if begin in text and end in text:
            text = text[:text.index(begin)] + block + text[text.index(end) + len(end):]
        else:
            text = text.rstrip("\n") + "\n\n" + block + "\n"
        open(args.readme, "w").write(text)


if __name__ == "__main__":
    main()
