#!/usr/bin/env python3
"""Draws the hand pointer and writes it as a Windows cursor file (assets/HAND-M.CUR).

The picture is pixel art below: '#' outline, '.' white fill, ' ' transparent. The hot spot is
the tip of the index finger. Run from the repository root: python3 tools/make-cursor.py
"""
import struct

HAND = [
    "      ##                        ",
    "     #..#                       ",
    "     #..#                       ",
    "     #..#                       ",
    "     #..#                       ",
    "     #..###                     ",
    "     #..#..###                  ",
    "     #..#..#..##                ",
    "     #..#..#..#.#               ",
    " ### #..#..#..#..#              ",
    " #..##........#..#              ",
    " #...#...........#              ",
    "  #..#...........#              ",
    "   #.............#              ",
    "   #.............#              ",
    "    #............#              ",
    "    #...........#               ",
    "     #..........#               ",
    "     #.........#                ",
    "      #........#                ",
    "      #........#                ",
    "      ##########                ",
]
HOT_SPOT = (6, 0)  # fingertip: column 6, row 0
SIZE = 32


def pixels():
    rows = HAND + [" " * SIZE] * (SIZE - len(HAND))
    return [row.ljust(SIZE)[:SIZE] for row in rows]


def bitmap():
    rows = pixels()
    # 32-bit BGRA colour rows, bottom-up, then a 1-bit AND mask (1 = transparent), bottom-up.
    colour = b""
    mask = b""
    for row in reversed(rows):
        bits = 0
        for x, c in enumerate(row):
            if c == "#":
                colour += bytes((0, 0, 0, 255))
            elif c == ".":
                colour += bytes((255, 255, 255, 255))
            else:
                colour += bytes((0, 0, 0, 0))
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + mask


def cursor_file():
    image = bitmap()
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, HOT_SPOT[0], HOT_SPOT[1], len(image),
                        6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    with open("assets/HAND-M.CUR", "wb") as out:
        out.write(cursor_file())
