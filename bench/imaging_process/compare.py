#!/usr/bin/env python3
"""Side-by-side timing of Rastrum's ImageProcess against the fastest well-known
implementation of each operation, in one run on one machine.

  method 0     Floyd-Steinberg      Pillow  Image.convert("1") (RGB in)
  methods 1-4  ordered dither       OpenCV  cvtColor(BGR2GRAY) + compare(>=) against
                                            the matrix tiled over the page beforehand
  method 5     fixed threshold      OpenCV  cvtColor(BGR2GRAY) + threshold
  method 7     local mean binarise  OpenCV  cvtColor(BGR2GRAY) + adaptiveThreshold(MEAN_C)

Only the operation is timed: Rastrum's ImageProcess in memory mode (a BMP file
image in memory in, a packed 1-bit BMP out, the call through ctypes included);
the peers' calls on images already in memory. Each peer is timed twice:

  equal work  the peer also packs its result to 1 bit a pixel, MSB first, as
              Rastrum's rows are (numpy.packbits; Pillow's tobytes of a "1"
              image), and its outputs are kept until the span has ended, as
              Rastrum's buffer is released after its span;
  as is       the peer's call alone (one byte a pixel), its result dropped
              inside the span.

The repetitions are interleaved: each one times Rastrum and both peer forms
back to back, in rotating order, so all see the same machine load; the
figures are medians, and each ratio is the median of the per-repetition
ratios with its interquartile range.

Both sides are pinned to the same logical processors by CPU affinity: "1 CPU"
rows run on one processor (OpenCV with setNumThreads(1); Rastrum reads the
affinity and uses one worker), "4 CPUs" rows on four (OpenCV with
setNumThreads(4); Rastrum's parked helpers and the calling thread take row
chunks of methods 1 to 5 and of both of method 7's stages, the gray
conversion and the binarisation). Pillow is single-threaded.

The peers come from Debian (python3-pil, python3-opencv); they are installed
here when missing, for this benchmark only.

  python3 bench/imaging_process/compare.py [--lib build/runtime/Rastrum.dll]
      [--sizes 812x1218,1200x1800,2400x3600] [--reps 63] [--cpus 1,4]
      [--methods 0,1,2,3,4,5,7] [--readme bench/README.md]

--one-against-four times Rastrum alone on one CPU against four CPUs (the
last four of the process's processors; the one is the last of them),
interleaved ABBA: each pair of repetitions runs one, four, four, one, so a
load that changes during the run falls on both sides alike. It prints the
medians and the median of the per-pair ratios (one CPU's time over four's:
above 1 is four CPUs faster) with its interquartile range and how many
pairs four CPUs lost.
"""
import argparse
import ctypes
import os
import struct
import subprocess
import sys
import time

PEER_PACKAGES = ["python3-pil", "python3-opencv", "python3-numpy"]


def ensure_peers():
    try:
        import numpy  # noqa: F401
        import PIL  # noqa: F401
        import cv2  # noqa: F401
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


MATRIX_SIZES = {1: 16, 2: 2, 3: 8, 4: 16}
METHOD_NAMES = {0: "0 Floyd-Steinberg", 1: "1 ordered 16 x 16 supercell", 2: "2 ordered 2 x 2",
                3: "3 ordered 8 x 8", 4: "4 ordered 16 x 16", 5: "5 threshold",
                7: "7 local mean, block 21"}
PEER_NAMES = {0: "Pillow convert('1')", 5: "OpenCV cvtColor + threshold",
              7: "OpenCV cvtColor + adaptiveThreshold"}


def peer_for(method, rgb, bgr, equal):
    """The peer's operation as a timed callable, its inputs made beforehand.

    equal: pack the result to 1 bit a pixel and keep every output until after
    the span (Rastrum's output is packed, and released outside its span)."""
    kept = []

    def span(work):
        def timed():
            kept.clear()  # the last repetition's outputs go before the span
            t0 = time.perf_counter()
            out = work()
            if equal:
                kept.append(out)
            else:
                del out
            elapsed = time.perf_counter() - t0
            return elapsed
        return timed

    if method == 0:
        image = Image.fromarray(rgb, "RGB")
        if equal:
            def pillow():
                one = image.convert("1")
                return one, one.tobytes()
        else:
            def pillow():
                return image.convert("1")
        return span(pillow)
    if method in MATRIX_SIZES:
        n = MATRIX_SIZES[method]
        cells = np.random.default_rng(method).integers(1, 255, size=(n, n), dtype=np.uint8)
        height, width = bgr.shape[:2]
        tiled = np.tile(cells, ((height + n - 1) // n, (width + n - 1) // n))[:height, :width].copy()

        def ordered():
            gray = cv2.cvtColor(bgr, cv2.COLOR_BGR2GRAY)
            bits = cv2.compare(gray, tiled, cv2.CMP_GE)
            return (gray, bits, np.packbits(bits, axis=1)) if equal else bits
        return span(ordered)
    if method == 5:
        def threshold():
            gray = cv2.cvtColor(bgr, cv2.COLOR_BGR2GRAY)
            bits = cv2.threshold(gray, 127, 255, cv2.THRESH_BINARY)[1]
            return (gray, bits, np.packbits(bits, axis=1)) if equal else bits
        return span(threshold)

    def adaptive():
        gray = cv2.cvtColor(bgr, cv2.COLOR_BGR2GRAY)
        bits = cv2.adaptiveThreshold(gray, 255, cv2.ADAPTIVE_THRESH_MEAN_C, cv2.THRESH_BINARY,
                                     21, 10)
        return (gray, bits, np.packbits(bits, axis=1)) if equal else bits
    return span(adaptive)


def quartiles(values):
    v = sorted(values)
    def at(q):
        pos = q * (len(v) - 1)
        lo = int(pos)
        hi = min(lo + 1, len(v) - 1)
        return v[lo] + (v[hi] - v[lo]) * (pos - lo)
    return at(0.25), at(0.5), at(0.75)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    parser = argparse.ArgumentParser()
    parser.add_argument("--lib", default=os.path.join(root, "build", "runtime", "Rastrum.dll"))
    parser.add_argument("--sizes", default="812x1218,1200x1800,2400x3600")
    parser.add_argument("--reps", type=int, default=63)
    parser.add_argument("--cpus", default="1,4")
    parser.add_argument("--methods", default="0,1,2,3,4,5,7")
    parser.add_argument("--readme", help="replace this area's section of the given README")
    parser.add_argument("--one-against-four", action="store_true",
                        help="Rastrum on one CPU against four, ABBA, no peers")
    args = parser.parse_args()
    if args.one_against_four:
        one_against_four(args)
        return

    rastrum = Rastrum(args.lib)
    all_cpus = sorted(os.sched_getaffinity(0))
    sizes = [tuple(int(v) for v in s.split("x")) for s in args.sizes.split(",")]
    methods = [int(m) for m in args.methods.split(",")]
    rows = []
    for width, height in sizes:
        rgb = label_page(width, height)
        bmp = bmp24_top_down(rgb)
        buf = ctypes.create_string_buffer(bmp, len(bmp))
        bgr = np.ascontiguousarray(rgb[:, :, ::-1])
        pixels = width * height
        # Most CPUs first: OpenCV's thread pool keeps the size it starts with.
        for cpus in sorted((int(c) for c in args.cpus.split(",")), reverse=True):
            os.sched_setaffinity(0, set(all_cpus[-cpus:]))
            cv2.setNumThreads(cpus)
            for method in methods:
                sides = [lambda: rastrum.process(buf, len(bmp), method),  # noqa: E731
                         peer_for(method, rgb, bgr, True), peer_for(method, rgb, bgr, False)]
                for side in sides:
                    side()  # first touches and thread pools before timing
                times = [[], [], []]
                equal_ratios, asis_ratios = [], []
                for rep in range(args.reps):
                    got = [0.0, 0.0, 0.0]
                    for k in range(3):
                        which = (rep + k) % 3
                        got[which] = sides[which]()
                    for k in range(3):
                        times[k].append(got[k])
                    equal_ratios.append(got[1] / got[0])
                    asis_ratios.append(got[2] / got[0])
                rows.append((width, height, METHOD_NAMES[method],
                             PEER_NAMES.get(method, "OpenCV cvtColor + compare"), cpus,
                             [quartiles(t)[1] for t in times], quartiles(equal_ratios),
                             quartiles(asis_ratios)))
                print("%d x %d, %s, %d CPU: %.2fx equal work, %.2fx as is" % (
                    width, height, METHOD_NAMES[method], cpus, rows[-1][6][1], rows[-1][7][1]),
                    file=sys.stderr)
        os.sched_setaffinity(0, set(all_cpus))

    lines = ["| page | method | peer | CPUs | Rastrum ns/px | peer ns/px, equal work | "
             "peer ns/px, as is | peer / Rastrum, equal work (IQR) | peer / Rastrum, as is (IQR) |",
             "|---|---|---|---|---|---|---|---|---|"]
    for width, height, method, peer, cpus, medians, equal, asis in rows:
        px = pixels_of(width, height)
        lines.append("| %d x %d | %s | %s | %d | %.2f | %.2f | %.2f | %.2f (%.2f-%.2f) | "
                     "%.2f (%.2f-%.2f) |" % (
                         width, height, method, peer, cpus, medians[0] * 1e9 / px,
                         medians[1] * 1e9 / px, medians[2] * 1e9 / px, equal[1], equal[0],
                         equal[2], asis[1], asis[0], asis[2]))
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


def one_against_four(args):
    rastrum = Rastrum(args.lib)
    all_cpus = sorted(os.sched_getaffinity(0))
    four, one = set(all_cpus[-4:]), {all_cpus[-1]}
    sizes = [tuple(int(v) for v in s.split("x")) for s in args.sizes.split(",")]
    methods = [int(m) for m in args.methods.split(",")]
    print("| page | method | 1 CPU ns/px | 4 CPUs ns/px | 1 CPU / 4 CPUs (IQR) | pairs four lost |")
    print("|---|---|---|---|---|---|")
    for width, height in sizes:
        bmp = bmp24_top_down(label_page(width, height))
        buf = ctypes.create_string_buffer(bmp, len(bmp))
        px = pixels_of(width, height)
        for method in methods:
            def run(cpus):
                os.sched_setaffinity(0, cpus)
                return rastrum.process(buf, len(bmp), method)
            run(four)  # the helpers start here, free to run on the four
            run(one)
            ones, fours, ratios = [], [], []
            for rep in range(args.reps):
                order = (one, four) if rep % 2 == 0 else (four, one)
                got = {id(c): run(c) for c in order}
                ones.append(got[id(one)])
                fours.append(got[id(four)])
                ratios.append(ones[-1] / fours[-1])
            q = quartiles(ratios)
            lost = sum(1 for r in ratios if r < 1.0)
            print("| %d x %d | %s | %.3f | %.3f | %.2f (%.2f-%.2f) | %d of %d |" % (
                width, height, METHOD_NAMES.get(method, str(method)),
                quartiles(ones)[1] * 1e9 / px, quartiles(fours)[1] * 1e9 / px, q[1], q[0], q[2],
                lost, len(ratios)), flush=True)
    os.sched_setaffinity(0, set(all_cpus))


def pixels_of(width, height):
    return width * height


if __name__ == "__main__":
    main()
