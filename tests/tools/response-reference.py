#!/usr/bin/env python3
"""`parvelin response` against a measurement and a target, checked against a computation of its own written from
the command line's contract: smoothing as the mean of power over 1/N octave (power taken as straight between the
points on a log-frequency axis, held beyond the ends), integrated numerically; the prediction as the product of
the measurement and the correction at the measurement's points, then smoothed; the target levelled so that the mean
deviation over the fit range is zero. Pure Python, no libraries.

usage: response-reference.py PARVELIN WORKDIR"""

import bisect
import math
import os
import subprocess
import sys

TOLERANCE_DB = 0.05
POINTS = 512
LOW, HIGH = 10.0, 20000.0


def grid():
    # The command line's printed frequencies: the ends exact, evenly on a log scale between.
    return [LOW if i == 0 else HIGH if i == POINTS - 1 else LOW * (HIGH / LOW) ** (i / (POINTS - 1))
            for i in range(POINTS)]


def room(f):
    """A room of our own: two modes, a dip, a slow tilt and a ripple no smoothing window lines up with."""
    db = 78.0 - 1.5 * math.log2(f / 1000.0) * (1 if f > 1000 else 0.3)
    db += 10.0 / (1.0 + (math.log2(f / 47.0) * 7.0) ** 2)
    db += 7.0 / (1.0 + (math.log2(f / 118.0) * 9.0) ** 2)
    db -= 9.0 / (1.0 + (math.log2(f / 260.0) * 12.0) ** 2)
    db += 1.7 * math.sin(37.0 * math.log2(f))
    return db


def interpolator(xs, ys):
    def at(x):
        if x <= xs[0]:
            return ys[0]
        if x >= xs[-1]:
            return ys[-1]
        k = bisect.bisect_right(xs, x)
        t = (x - xs[k - 1]) / (xs[k] - xs[k - 1])
        return ys[k - 1] + t * (ys[k] - ys[k - 1])
    return at


def octaves_at(f, name):
    if name == "var":
        x = math.log10(f)
        if x <= 2.0:
            return 1.0 / 48.0
        if x >= 4.0:
            return 1.0 / 3.0
        if x <= 3.0:
            return 1.0 / 48.0 + (x - 2.0) * (1.0 / 6.0 - 1.0 / 48.0)
        return 1.0 / 6.0 + (x - 3.0) * (1.0 / 3.0 - 1.0 / 6.0)
    return 0.0 if name == "raw" else 1.0 / int(name.split("/")[1])


def smoothed(hz, db, at_hz, name):
    """At each frequency, 10 log10 of the mean power over the band, by Simpson's rule on 600 slices."""
    power = interpolator([math.log2(f) for f in hz], [10.0 ** (d / 10.0) for d in db])
    out = []
    for f in at_hz:
        x, width = math.log2(f), octaves_at(f, name)
        if width == 0.0:
            out.append(10.0 * math.log10(power(x)))
            continue
        a, n = x - width / 2.0, 600
        h = width / n
        total = power(a) + power(a + width)
        for k in range(1, n):
            total += (4.0 if k % 2 else 2.0) * power(a + k * h)
        out.append(10.0 * math.log10(total * h / 3.0 / width))
    return out


def target_curve(spec, house):
    if spec == "flat":
        return lambda f: 0.0
    if spec.startswith("tilt:"):
        tilt = float(spec[5:])
        return lambda f: tilt * math.log2(f / 1000.0)
    curve = interpolator([math.log2(f) for f, _ in house], [d for _, d in house])
    return lambda f: curve(math.log2(f))


def table(tool, args):
    text = subprocess.run([tool, "response"] + args, check=True, capture_output=True, text=True).stdout
    lines = text.strip().splitlines()
    names = lines[0].split(",")
    return {name: [float(row.split(",")[k]) for row in lines[1:]] for k, name in enumerate(names)}


def main():
    tool, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    hz = grid()

    measurement = os.path.join(work, "room.txt")
    with open(measurement, "w") as f:
        f.write("* Measurement data measured by REW V5.20.13\n* Freq(Hz), SPL(dB), Phase(degrees)\n")
        for frequency in hz:
            f.write("%.12g, %.9f, 0\n" % (frequency, room(frequency)))

    filters = os.path.join(work, "filters.txt")
    with open(filters, "w") as f:
        f.write("Filter Settings file\n\nRoom EQ V5.40\n\nEqualiser: Generic\n\n"
                "Filter  1: ON  PK       Fc   47.0 Hz  Gain -9.0 dB  Q  4.000\n"
                "Filter  2: ON  PK       Fc  118.0 Hz  Gain -6.0 dB  Q  6.500\n"
                "Filter  3: ON  PK       Fc  260.0 Hz  Gain  4.0 dB  Q  9.000\n"
                "Filter  4: ON  LS Q     Fc  100.0 Hz  Gain  2.0 dB  Q  0.707\n")

    house = [(20.0, 4.0), (80.0, 3.0), (250.0, 1.0), (1000.0, 0.0), (8000.0, -2.0), (20000.0, -4.0)]
    house_file = os.path.join(work, "house.txt")
    with open(house_file, "w") as f:
        f.write("* a house curve\n" + "".join("%g %g\n" % p for p in house))

    correction = table(tool, ["--points", str(POINTS), filters])["magnitude_db"]
    measured = [room(f) for f in hz]
    product = [m + c for m, c in zip(measured, correction)]
    worst = 0.0

    for smoothing in ("raw", "1/12", "1/3", "var"):
        for spec, fit in (("flat", (20.0, 20000.0)), ("tilt:-0.8", (20.0, 500.0)), (house_file, (30.0, 2000.0))):
            got = table(tool, ["--points", str(POINTS), "--measurement", measurement, "--smoothing", smoothing,
                               "--target", spec, "--fit-from", str(fit[0]), "--fit-to", str(fit[1]), filters])
            want_measured = smoothed(hz, measured, hz, smoothing)
            want_predicted = smoothed(hz, product, hz, smoothing)
            curve = target_curve(spec, house)
            inside = [i for i, f in enumerate(hz) if fit[0] <= f <= fit[1]]
            offset = sum(want_predicted[i] - curve(hz[i]) for i in inside) / len(inside)
            want_target = [curve(f) + offset for f in hz]
            want_deviation = [p - t for p, t in zip(want_predicted, want_target)]

            for column, want in (("measured_db", want_measured), ("predicted_db", want_predicted),
                                 ("target_db", want_target), ("deviation_db", want_deviation)):
                diff = max(abs(a - b) for a, b in zip(got[column], want))
                worst = max(worst, diff)
                status = "ok" if diff <= TOLERANCE_DB else "FAILED"
                print("%-6s %-10s %-13s largest difference %.4f dB  %s"
                      % (smoothing, os.path.basename(spec), column, diff, status))

    print("worst difference %.4f dB (tolerance %.2f dB)" % (worst, TOLERANCE_DB))
    return 0 if worst <= TOLERANCE_DB else 1


if __name__ == "__main__":
    sys.exit(main())
