#!/usr/bin/env python3
"""Draws the front panel's boot animation, VDXGIF.gif (160 x 128, played once), with no
libraries: block letters "VDX" drawn in from the left under a sweeping bar, then held.

    scripts/make_panel_animation.py SystemManager/App/GIFsAndImages/VDXGIF.gif
"""
import struct
import sys

W, H = 160, 128
PALETTE = [(0, 0, 0), (255, 255, 255), (0, 120, 215), (0, 200, 255), (40, 40, 40), (255, 160, 0),
           (0, 60, 110), (120, 120, 120)]
LETTERS = {
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
}
CELL = 6  # pixels per letter cell


def frame(step, steps):
    pixels = [[0] * W for _ in range(H)]
    text = "VDX"
    width = len(text) * 6 * CELL - CELL
    left, top = (W - width) // 2, 30
    shown = W if step >= steps else int(W * step / steps)
    for i, letter in enumerate(text):
        for row, bits in enumerate(LETTERS[letter]):
            for col, bit in enumerate(bits):
                if bit != "1":
                    continue
                x0, y0 = left + (i * 6 + col) * CELL, top + row * CELL
                for y in range(y0, y0 + CELL - 1):
                    for x in range(x0, x0 + CELL - 1):
                        if x < shown:
                            pixels[y][x] = 3 if (x + y) % 7 else 2
    # A bar under the letters sweeps across, then stays whole.
    for y in range(84, 90):
        for x in range(min(shown, W)):
            pixels[y][x] = 5 if step < steps else 2
    for y in range(100, 104):
        for x in range(8, 152):
            pixels[y][x] = 4
        for x in range(8, 8 + int(144 * min(step, steps) / steps)):
            pixels[y][x] = 1
    return pixels


def lzw(indices, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, bits, nbits = bytearray(), 0, 0
    size = min_size + 1

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    emit(clear)
    current = (indices[0],)
    for value in indices[1:]:
        candidate = current + (value,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {(i,): i for i in range(clear)}
            next_code = end + 1
            size = min_size + 1
        current = (value,)
    emit(table[current])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def gif(frames, delay_cs):
    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", W, H, 0xF2, 0, 0))
    for r, g, b in PALETTE:
        data += bytes((r, g, b))
    for number, pixels in enumerate(frames):
        delay = 150 if number == len(frames) - 1 else delay_cs
        data += b"\x21\xF9\x04\x04" + struct.pack("<H", delay) + b"\x00\x00"
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, W, H, 0)
        data += bytes((3,))
        packed = lzw([v for row in pixels for v in row], 3)
        for i in range(0, len(packed), 255):
            chunk = packed[i:i + 255]
            data += bytes((len(chunk),)) + chunk
        data += b"\x00"
    data += b"\x3B"
    return bytes(data)


def main():
    steps = 12
    frames = [frame(step, steps) for step in range(steps + 1)]
    with open(sys.argv[1], "wb") as out:
        out.write(gif(frames, 8))


if __name__ == "__main__":
    main()
