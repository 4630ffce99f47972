#!/usr/bin/env python3
"""Checks that the top-level folders, and the kernel's modules, include each
other one way.

Each folder sits on a floor (below). Code may include headers of its own
floor and of the floors below; an include of a higher floor is a
back-reference. Prints every back-reference and every include cycle between
files (a file and its header count as one unit), then a summary. Exits 1 when
library code (not tests, benchmarks or fuzzers) has a back-reference other
than the known ones below, or when folders include each other in a cycle.

The kernel's modules (Kernel/common/src/<Module>) sit on floors of their own
(KERNEL_FLOORS, the map in the README). There tests, benchmarks and fuzzers
too may reach down only: any include of a higher module's header other than
the known ones fails, as does a module without a floor or two modules of
one floor whose library code includes each other in a cycle.

Usage: scripts/layering.py [SOURCE_DIR]
"""

import os
import re
import sys

# The floors, lowest first, after the layout of the README.
FLOORS = [
    # Process services.
    ["base"],
    # Text, the status layer, maths and geometry, UTF-8.
    ["strings", "i18n", "util"],
    # Image buffers, face geometry, the inference runtime, the kernel.
    ["image", "frame_buffer", "face", "tflite", "Kernel"],
    # The graph framework; the inference support layer.
    ["framework", "mobile_acceleration"],
    # What runs on the framework: GPU resources, calculators, the face
    # pipeline.
    ["gpu", "calculators", "face_detector", "faceauth"],
    # The runner interface, the tools and the example host.
    ["graph_runner", "tools", "examples"],
]

# Back-references of library code that remain, as (file, included header).
KNOWN = {
    # The sinks fill in the callback packet calculator's options.
    ("framework/tool/sink.cc",
     "calculators/internal/callback_packet_calculator.pb.h"),
}

KERNEL = "Kernel/common/src/"

# The kernel's module floors, lowest first (the README's map of the kernel).
# A module includes its own floor and those below.
KERNEL_FLOORS = [
    # The object core: errors and run-time templates, streams, the object
    # model, tensors. One floor: stored objects read themselves from
    # streams, and the streams' test programs read the objects back. Their
    # library code still includes one way (Runtime, Stream, Basic, Tensor),
    # which the cycle check keeps.
    ["Runtime", "Stream", "Basic", "Tensor"],
    # Pixels and numbers: bitmaps, images, perceptrons, statistics.
    ["Graphics", "Image", "Net", "Statistics"],
    # Shapes: geometry, graphs, compressed face crops.
    ["Geometry", "Graphs", "PreImage"],
    # Features and cues.
    ["RectFeature", "VisualCue", "GaborCue", "Search", "NumericOperator"],
    # The module protocol and carrier, similarity maps, detector interfaces.
    ["processing_modules", "SimilarityMaps", "detector_interfaces"],
    # Detectors, classifiers, plug-in templates, clustering, models.
    ["Classifier", "ColorDetector", "FaceTopology", "PreCue", "SdkPlugins",
     "bit_image_detectors", "integral_image_detectors", "Clustering",
     "WeightedModel"],
    # Face recognition: finders, landmarkers, converters, relators.
    ["FaceRecognition"],
    # What builds on face recognition.
    ["BinaryCue", "FeatureVector", "GenderClassifier", "QuantizedCue",
     "Tracker"],
    # The local-feature and network detectors.
    ["LocalFeature", "NeuralNet"],
    # The handle layer the SDKs stand on.
    ["Toolkit"],
]

# Includes of a higher kernel module that remain, as (file, module).
KERNEL_KNOWN = {
    # The spectral maps are checked against the quantised templates' copies.
    ("Kernel/common/src/NumericOperator/SpectralVecMaps_test.cc",
     "QuantizedCue"),
    # The searchers are checked with the clusterers' test relator.
    ("Kernel/common/src/Search/Search_test.cc", "Clustering"),
}

SOURCE_SUFFIXES = (".cc", ".h", ".c", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
TEST_FILE = re.compile(r"(_test|_benchmark|_fuzzer|_testing|test_util)\.(cc|h)$"
                       r"|/testing/|/test/")


def floor_of(path):
    top = path.split("/", 1)[0]
    for level, folders in enumerate(FLOORS):
        if top in folders:
            return level
    return None


def kernel_module(path):
    """The kernel module a path lies in, or None."""
    if not path.startswith(KERNEL):
        return None
    parts = path[len(KERNEL):].split("/")
    return parts[0] if len(parts) > 1 else None


def kernel_floor(module):
    for level, modules in enumerate(KERNEL_FLOORS):
        if module in modules:
            return level
    return None


def check_kernel(root, includes):
    """Prints the kernel's upward includes and returns the failures."""
    failures = []
    kernel_dir = os.path.join(root, KERNEL)
    if os.path.isdir(kernel_dir):
        for name in sorted(os.listdir(kernel_dir)):
            if (os.path.isdir(os.path.join(kernel_dir, name)) and
                    kernel_floor(name) is None):
                failures.append(f"the kernel module {name} has no floor")
    up, module_edges = [], {}
    for path, included in includes:
        here, there = kernel_module(path), kernel_module(included)
        if here is None or there is None or here == there:
            continue
        if kernel_floor(here) is None or kernel_floor(there) is None:
            continue  # reported above
        if kernel_floor(there) > kernel_floor(here):
            up.append((path, included))
            if (path, there) not in KERNEL_KNOWN:
                failures.append(f"{path} includes {included}, a kernel "
                                f"module on a floor above it")
        if not TEST_FILE.search(path):
            module_edges.setdefault(here, set()).add(there)
    print(f"Includes up a floor between kernel modules: {len(up)}")
    for path, included in up:
        print(f"  {path} -> {included}")
    module_cycles = cycles(module_edges)
    print(f"Include cycles between kernel modules (library code): "
          f"{len(module_cycles)}")
    for component in module_cycles:
        print("  " + " <-> ".join(component))
        failures.append("kernel modules include each other: " +
                        ", ".join(component))
    return failures


def read_includes(root):
    """The source files of the tree, and (file, included path) for every
    quoted include."""
    files, includes = set(), []
    for top in sorted(f for group in FLOORS for f in group):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                files.add(rel)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for line in f:
                        m = INCLUDE.match(line)
                        if m:
                            includes.append((rel, m.group(1)))
    return files, includes


def cycles(edges):
    """The strongly connected components of more than one node."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        # Iterative Tarjan: the include graph can be deep.
        work = [(v, iter(sorted(edges.get(v, ()))))]
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        while work:
            node, it = work[-1]
            advanced = False
            for w in it:
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    stack.append(w)
                    on_stack.add(w)
                    work.append((w, iter(sorted(edges.get(w, ())))))
                    advanced = True
                    break
                if w in on_stack:
                    low[node] = min(low[node], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    component.append(w)
                    if w == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return sorted(found)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), os.pardir)
    files, includes = read_includes(root)  # generated headers: no files

    up_library, up_tests, unknown = [], [], []
    unit_edges, folder_edges, unknown_folder_edges = {}, {}, {}
    for path, included in includes:
        here, there = floor_of(path), floor_of(included)
        if there is None:
            continue  # a system or third-party header
        if there > here:
            (up_tests if TEST_FILE.search(path) else up_library).append(
                (path, included))
            if (not TEST_FILE.search(path) and
                    (path, included) not in KNOWN):
                unknown.append((path, included))
        if not TEST_FILE.search(path):
            fa, fb = path.split("/", 1)[0], included.split("/", 1)[0]
            if fa != fb:
                folder_edges.setdefault(fa, set()).add(fb)
                if (path, included) not in KNOWN:
                    unknown_folder_edges.setdefault(fa, set()).add(fb)
        if included in files:
            a, b = os.path.splitext(path)[0], os.path.splitext(included)[0]
            if a != b:
                unit_edges.setdefault(a, set()).add(b)

    for title, items in (("library code", up_library),
                         ("tests, benchmarks and fuzzers", up_tests)):
        print(f"Includes up a floor from {title}: {len(items)}")
        for path, included in items:
            print(f"  {path} -> {included}")
    unit_cycles = cycles(unit_edges)
    print(f"Include cycles between files: {len(unit_cycles)}")
    for component in unit_cycles:
        print("  " + " <-> ".join(component))
    folder_cycles = cycles(folder_edges)
    print(f"Include cycles between folders (library code): "
          f"{len(folder_cycles)}")
    for component in folder_cycles:
        print("  " + " <-> ".join(component))

    failed = False
    for failure in check_kernel(root, includes):
        print("FAIL: " + failure)
        failed = True
    for name in sorted(os.listdir(root)):
        if (name in ("cmake", "scripts") or name.startswith((".", "build")) or
                floor_of(name + "/") is not None or
                not os.path.isdir(os.path.join(root, name))):
            continue
        for _, _, filenames in os.walk(os.path.join(root, name)):
            if any(f.endswith(SOURCE_SUFFIXES) for f in filenames):
                print(f"FAIL: the folder {name} has no floor")
                failed = True
                break
    for path, included in unknown:
        print(f"FAIL: {path} includes {included}, a floor above it")
        failed = True
    for component in cycles(unknown_folder_edges):
        print("FAIL: folders include each other: " + ", ".join(component))
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
