#!/usr/bin/python3
"""Animated files through tindrel-cli: every frame shrinks at strong and max
and shows as before, malformed animations keep their frames byte for byte.

Makes its own animations, runs tindrel-cli on copies and compares each frame
as Pillow composes it. Usage: animation_test.py TINDREL-CLI"""

import io
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

from PIL import Image

SIGNATURE = b"\x89PNG\r\n\x1a\n"
RGB, PALETTE, RGBA = 2, 3, 6


def chunk(name, data):
    body = name + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def read_chunks(data):
    chunks, at = [], len(SIGNATURE)
    while at < len(data):
        (size,) = struct.unpack(">I", data[at : at + 4])
        chunks.append((data[at + 4 : at + 8], data[at + 8 : at + 8 + size]))
        at += 12 + size
    return chunks


def stored(rows):
    """Rows with filter 0, deflated at level 0 so that every encoder can do better."""
    return zlib.compress(b"".join(b"\0" + row for row in rows), 0)


def pattern(width, height, shift, channels, grey=False, alpha=None):
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            level = ((x + shift) // 4 * 40 + y // 4 * 30) % 256
            colour = [level] * 3 if grey else [level, (level * 3 + shift) % 256, (x * 7) % 256]
            if channels == 4:
                colour.append(alpha(x, y) if alpha else 255)
            row += bytes(colour)
        rows.append(bytes(row))
    return rows


class Animation:
    """An animated file assembled chunk by chunk, with sequence numbers counted as they come."""

    def __init__(self, width, height, colour_type, palette=None):
        self.width, self.height, self.colour_type = width, height, colour_type
        self.palette = palette
        self.sequence = 0
        self.parts = []

    def control(self, width, height, x=0, y=0, dispose=0, blend=0, sequence=None):
        number = self.sequence if sequence is None else sequence
        self.sequence += 1
        data = struct.pack(">IIIIIHHBB", number, width, height, x, y, 1, 10, dispose, blend)
        self.parts.append(chunk(b"fcTL", data))

    def image_data(self, rows):
        self.parts.append(chunk(b"IDAT", stored(rows)))

    def frame_data(self, rows, pieces=1, sequence=None):
        data = stored(rows)
        step = (len(data) + pieces - 1) // pieces
        for at in range(0, len(data), step):
            number = self.sequence if sequence is None else sequence
            self.sequence += 1
            self.parts.append(chunk(b"fdAT", struct.pack(">I", number) + data[at : at + step]))

    def frame(self, rows, width, height, x=0, y=0, dispose=0, blend=0, pieces=1):
        self.control(width, height, x, y, dispose, blend)
        self.frame_data(rows, pieces)

    def file(self, frames):
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, self.colour_type, 0, 0, 0)
        head = chunk(b"IHDR", header)
        if self.palette:
            head += chunk(b"PLTE", b"".join(bytes(c) for c in self.palette))
        head += chunk(b"acTL", struct.pack(">II", frames, 0))
        return SIGNATURE + head + b"".join(self.parts) + chunk(b"IEND", b"")


def opening_with_image(width, height, colour_type):
    """An animation whose first frame is its image, a pattern of that size."""
    a = Animation(width, height, colour_type)
    a.control(width, height)
    a.image_data(pattern(width, height, 0, 4 if colour_type == RGBA else 3))
    return a


def transparent_corner(x, y):
    return 0 if x < 8 and y < 8 else 255 if x > 20 else 128


def default_is_frame():
    a = Animation(48, 32, RGBA)
    a.control(48, 32)
    a.image_data(pattern(48, 32, 0, 4, alpha=transparent_corner))
    for shift in (3, 6, 9):
        a.frame(pattern(48, 32, shift, 4, alpha=transparent_corner), 48, 32, blend=shift % 2)
    return a.file(4)


def default_not_frame():
    a = Animation(40, 40, RGB)
    a.image_data(pattern(40, 40, 50, 3))
    for shift in (1, 2):
        a.frame(pattern(40, 40, shift, 3), 40, 40)
    return a.file(2)


def sub_rectangles_blended():
    a = opening_with_image(64, 48, RGBA)
    a.frame(pattern(20, 12, 5, 4, alpha=transparent_corner), 20, 12, x=10, y=30, dispose=1, blend=1)
    a.frame(pattern(32, 16, 7, 4, alpha=transparent_corner), 32, 16, x=32, y=0, dispose=2, blend=1)
    a.frame(pattern(1, 1, 2, 4), 1, 1, x=63, y=47)
    return a.file(4)


def split_frame_data():
    a = opening_with_image(32, 32, RGB)
    a.frame(pattern(32, 32, 4, 3), 32, 32, pieces=4)
    a.frame(pattern(16, 16, 8, 3), 16, 16, x=8, y=8, pieces=3)
    return a.file(3)


def grey_reducible():
    a = Animation(32, 24, RGB)
    a.control(32, 24)
    a.image_data(pattern(32, 24, 0, 3, grey=True))
    a.frame(pattern(32, 24, 11, 3, grey=True), 32, 24)
    return a.file(2)


def palette_reducible():
    """Few colours, and the last frame brings one the default image lacks."""

    def flat(width, height, colours):
        return [
            b"".join(bytes(colours[(x // 4 + y // 4) % len(colours)]) for x in range(width))
            for y in range(height)
        ]

    red, green, blue, white = (200, 0, 0, 255), (0, 200, 0, 255), (0, 0, 200, 128), (255, 255, 255, 0)
    a = Animation(32, 32, RGBA)
    a.control(32, 32)
    a.image_data(flat(32, 32, [red, green]))
    a.frame(flat(16, 16, [blue, white]), 16, 16, x=4, y=4, blend=1)
    return a.file(2)


def palette_source():
    palette = [(i * 16, 255 - i * 16, i * 8) for i in range(16)]
    a = Animation(32, 16, PALETTE, palette)
    rows = [bytes((x // 2 + y) % 16 for x in range(32)) for y in range(16)]
    a.control(32, 16)
    a.image_data(rows)
    a.frame([bytes((x // 2 + y + 5) % 16 for x in range(32)) for y in range(16)], 32, 16)
    return a.file(2)


def sequence_out_of_order():
    a = opening_with_image(32, 32, RGB)
    a.control(32, 32, sequence=2)
    a.frame_data(pattern(32, 32, 4, 3), sequence=1)
    return a.file(2)


def frame_outside_canvas():
    a = opening_with_image(32, 32, RGB)
    a.frame(pattern(16, 16, 4, 3), 16, 16, x=20, y=0)
    return a.file(2)


def frame_data_without_control():
    a = opening_with_image(32, 32, RGB)
    a.frame_data(pattern(32, 32, 4, 3))
    return a.file(1)


VALID = {
    "default_is_frame": default_is_frame,
    "default_not_frame": default_not_frame,
    "sub_rectangles_blended": sub_rectangles_blended,
    "split_frame_data": split_frame_data,
    "grey_reducible": grey_reducible,
    "palette_reducible": palette_reducible,
    "palette_source": palette_source,
}
MALFORMED = {
    "sequence_out_of_order": sequence_out_of_order,
    "frame_outside_canvas": frame_outside_canvas,
    "frame_data_without_control": frame_data_without_control,
}


def decoded_frames(data):
    """Each frame's control (less its sequence number) and its pixels, each
    frame decoded by Pillow as a file of its own in the file's format."""
    chunks = read_chunks(data)
    header = chunks[0][1]
    around = b"".join(chunk(name, body) for name, body in chunks if name in (b"PLTE", b"tRNS"))
    frames, control, pieces = [], None, []

    def decode():
        width, height = struct.unpack(">II", control[:8])
        file = SIGNATURE + chunk(b"IHDR", struct.pack(">II", width, height) + header[8:])
        file += around + b"".join(chunk(b"IDAT", piece) for piece in pieces) + chunk(b"IEND", b"")
        with Image.open(io.BytesIO(file)) as image:
            frames.append((control, image.convert("RGBA")))

    for name, body in chunks:
        if name == b"fcTL":
            if pieces:
                decode()
            control, pieces = body[4:], []
        elif name in (b"IDAT", b"fdAT") and control is not None:
            pieces.append(body if name == b"IDAT" else body[4:])
    decode()
    return frames


def composed_frames(data):
    """Every frame as a viewer shows it: placed on the canvas, blended over
    it or replacing it, and the canvas disposed of afterwards."""
    with Image.open(io.BytesIO(data)) as image:
        canvas = Image.new("RGBA", image.size)
    shown = []
    for control, frame in decoded_frames(data):
        x, y = struct.unpack(">II", control[8:16])
        dispose, blend = control[20], control[21]
        previous = canvas.copy()
        if blend == 0:
            canvas.paste(frame, (x, y))
        else:
            canvas.alpha_composite(frame, (x, y))
        shown.append((control, frame.tobytes(), canvas.tobytes()))
        if dispose == 1:
            canvas.paste(Image.new("RGBA", frame.size), (x, y))
        elif dispose == 2:
            canvas = previous
    return shown


def default_image(data):
    with Image.open(io.BytesIO(data)) as image:
        return image.convert("RGBA").tobytes()


def animation_chunks(data):
    return [(name, body) for name, body in read_chunks(data) if name in (b"acTL", b"fcTL", b"fdAT")]


def check_sequence(data, failures, name):
    chunks = read_chunks(data)
    numbers = [struct.unpack(">I", body[:4])[0] for kind, body in chunks if kind in (b"fcTL", b"fdAT")]
    frames = sum(1 for kind, _ in chunks if kind == b"fcTL")
    announced = struct.unpack(">I", dict(chunks)[b"acTL"][:4])[0]
    if numbers != list(range(len(numbers))) or announced != frames:
        failures.append(f"{name}: sequence {numbers}, {frames} frames for {announced} announced")
    return {kind: body for kind, body in chunks if kind == b"IHDR"}[b"IHDR"][9]


def run(cli, effort, folder):
    subprocess.run(
        [cli, "compress", "--no-backup", "--effort", effort, str(folder)],
        check=True,
        stdout=subprocess.DEVNULL,
    )


def main():
    cli = sys.argv[1]
    failures = []
    makers = {**VALID, **MALFORMED}
    with tempfile.TemporaryDirectory() as temp:
        for effort in ("standard", "strong", "max"):
            folder = Path(temp) / effort
            folder.mkdir()
            originals = {name: make() for name, make in makers.items()}
            for name, data in originals.items():
                (folder / f"{name}.png").write_bytes(data)
            run(cli, effort, folder)
            for name, before in originals.items():
                after = (folder / f"{name}.png").read_bytes()
                if default_image(after) != default_image(before):
                    failures.append(f"{effort} {name}: the image shows differently")
                frames_kept = animation_chunks(after) == animation_chunks(before)
                if name in MALFORMED or effort == "standard":
                    if not frames_kept:
                        failures.append(f"{effort} {name}: the frames were not kept byte for byte")
                    continue
                if composed_frames(after) != composed_frames(before):
                    failures.append(f"{effort} {name}: the frames show differently")
                colour_type = check_sequence(after, failures, f"{effort} {name}")
                frame_bytes = sum(len(body) for kind, body in animation_chunks(after) if kind == b"fdAT")
                before_bytes = sum(len(body) for kind, body in animation_chunks(before) if kind == b"fdAT")
                if frame_bytes >= before_bytes:
                    failures.append(f"{effort} {name}: frame data {before_bytes} -> {frame_bytes}")
                if name == "grey_reducible" and colour_type not in (0, PALETTE):
                    failures.append(f"{effort} {name}: colour type {colour_type}, not grey")
                if name == "palette_reducible" and colour_type != PALETTE:
                    failures.append(f"{effort} {name}: colour type {colour_type}, not a palette")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
