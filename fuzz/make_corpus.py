#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/NAME/.

The answer lines, terminal byte sequences and key scripts are taken from the
string literals of the unit tests (and the scripts of the end-to-end tests); the
line editor's, the program's and the exports' seeds are written here in their
targets' input formats (see the comment at the top of each target).
Run from anywhere; the corpora are committed, so this is only needed when the
tests or the formats change.
"""

import hashlib
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"

# A C++ string literal (no raw strings in these tests).
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def c_bytes(body):
    """The bytes of a C++ string literal's body (simple escapes, \\xHH, octal)."""
    out = bytearray()
    i = 0
    simple = {"n": 10, "r": 13, "t": 9, "0": 0, "\\": 92, '"': 34, "'": 39, "a": 7, "b": 8,
              "f": 12, "v": 11}
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("latin-1")
            i += 1
            continue
        e = body[i + 1]
        if e == "x":
            j = i + 2
            while j < len(body) and body[j] in "0123456789abcdefABCDEF":
                j += 1
            out.append(int(body[i + 2:j], 16) & 0xFF)
            i = j
        elif e in "01234567":
            j = i + 1
            while j < len(body) and j < i + 4 and body[j] in "01234567":
                j += 1
            out.append(int(body[i + 1:j], 8) & 0xFF)
            i = j
        else:
            out.append(simple[e])
            i += 2
    return bytes(out)


def write(name, seeds):
    directory = CORPUS / name
    directory.mkdir(parents=True, exist_ok=True)
    for old in directory.iterdir():
        if old.name.startswith("seed-"):
            old.unlink()
    for seed in dict.fromkeys(seeds):  # in order, without repeats
        digest = hashlib.sha1(seed).hexdigest()[:16]
        (directory / ("seed-" + digest)).write_bytes(seed)
    print(f"{name}: {len(dict.fromkeys(seeds))} seeds")


def answer_parse_seeds():
    """The lines of the text and number cases of the parser tests."""
    text = (ROOT / "tests/console/line_input_parse_test.cpp").read_text()
    seeds = []
    for match in re.finditer(r'(?:TextCase|NumberCase)\{\s*"[^"]*",\s*"((?:[^"\\]|\\.)*)"', text):
        seeds.append(c_bytes(match.group(1)))
    return seeds


def terminal_input_seeds():
    """The byte sequences of the decoder tests, three to a seed, the keypad keys told
    apart in every other seed."""
    text = (ROOT / "tests/terminal/terminal_input_test.cpp").read_text()
    sequences = []
    for match in LITERAL.finditer(text):
        body = c_bytes(match.group(1))
        if b"\x1b" in body or any(b >= 0x80 or b < 32 for b in body):
            sequences.append(body)
    sequences = list(dict.fromkeys(sequences))
    return [bytes([i // 3 % 2]) + b"".join(sequences[i:i + 3])
            for i in range(0, len(sequences), 3)]


# ------------------------------------------------------------ line editor seeds

def key_char(code):
    return bytes([0xFF, code]) if code >= 0xFE else bytes([code])


def key_without_character(key_code):
    return bytes([0xFE, key_code])


HOME, LEFT, RIGHT, END, INS, DEL, UP, F1 = 71, 75, 77, 79, 82, 83, 72, 59
CTRL_LEFT, CTRL_RIGHT, CTRL_END, CTRL_BREAK = 115, 116, 117, 0


def typed(text):
    return b"".join(key_char(ord(c)) for c in text)


def setup(width80=False, number=False, legend=False, type_ahead=False, row=1, column=1,
          prompt=0):
    flags = (width80 and 1) | (number and 2) | (legend and 4) | (type_ahead and 8)
    return bytes([flags, (row - 1) % 25, (column - 1) % 256, prompt])


def line_editor_seeds():
    enter = b"\r"
    return [
        setup(prompt=23) + typed("  Smith  ") + enter,
        setup(prompt=23) + typed("Smith, John") + enter + typed('"Smith, John"') + enter,
        setup(number=True, row=15, prompt=16) + typed("12 00") + enter,
        setup(number=True, prompt=16) + typed("1E39") + enter + typed("32768%") + enter
        + typed("&HFFFF") + enter,
        setup(number=True, prompt=16) + typed("12ABC") + enter + typed("-7") + enter,
        setup(row=22, prompt=19) + typed("Y"),
        # Editing keys, by key and by control code.
        setup() + typed("ABCDEF") + key_without_character(HOME) + key_without_character(INS)
        + typed("xy") + key_without_character(DEL) + key_without_character(END)
        + key_without_character(LEFT) + typed("\x08") + key_without_character(RIGHT)
        + key_without_character(RIGHT) + enter,
        setup() + typed("one two three") + key_without_character(CTRL_LEFT)
        + key_without_character(CTRL_LEFT) + key_without_character(CTRL_END)
        + key_without_character(CTRL_RIGHT) + typed("\x02\x06\x05\x0b\x0e\x12\x1c\x1d") + enter,
        setup() + typed("A\tB\x12\tC\x1b\x15D") + enter,
        setup() + typed("AB\x14CD\x14") + key_without_character(UP) + key_without_character(F1)
        + typed("\x07\x0a") + enter,
        setup() + typed("AB\x03"),
        setup() + typed("AB") + key_without_character(CTRL_BREAK),
        # The longest line, over rows, from the bottom rows and a pending wrap.
        setup(row=24, prompt=23) + typed("A" * 256) + enter,
        setup(row=25, prompt=10) + typed("B" * 100) + typed("\x14") + enter,
        setup(width80=True, row=24, column=81) + typed("C" * 200) + key_without_character(HOME)
        + typed("\x05") + enter,
        setup(legend=True, row=25, column=41, prompt=30) + typed("D" * 60) + enter,
        setup(type_ahead=True) + typed("typed ahead") + enter + typed("more"),
        setup() + typed("\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a\x1e\x1f\x00\xfe\xff") + enter,
    ]


# ---------------------------------------------------------------- program seeds

def program_keys():
    """The key table of fuzz_script.h, in its order: the names, then the characters."""
    text = (ROOT / "fuzz/fuzz_script.h").read_text()
    names = text[text.index("kNames[] = {"):]
    names = names[:names.index("};")]
    characters = re.search(r'for \(char c : std::string_view\("((?:[^"\\]|\\.)*)"\)\)', text)
    return ([c_bytes(m.group(1)).decode("latin-1") for m in LITERAL.finditer(names)]
            + ["'" + c for c in c_bytes(characters.group(1)).decode("latin-1")])


PROGRAM_KEYS = program_keys()
KEY_INDEX = {}
for index, name in enumerate(PROGRAM_KEYS):
    KEY_INDEX.setdefault(name, index)


def idle(*keys):
    """Keys delivered when the program waits for one."""
    return b"".join(bytes([KEY_INDEX[k], 0]) for k in keys)


def after_ms(ms, key):
    """A key ms milliseconds after the event before: even ms up to 126, multiples of 25
    up to 1575; a longer wait is a chain of Esc keys (nothing during play) first."""
    events = b""
    while ms > 1575:
        events += bytes([KEY_INDEX["Esc"], 0x80 | 63])
        ms -= 1575
    if ms <= 126 and ms % 2 == 0:
        return events + bytes([KEY_INDEX[key], 0x40 | ms // 2])
    assert ms % 25 == 0, ms
    return events + bytes([KEY_INDEX[key], 0x80 | ms // 25])


def hold(key, presses_per_25, every_2ms):
    """key pressed 25 * presses_per_25 times, every 2 * every_2ms ms."""
    n = (every_2ms - 1) * 8 + (presses_per_25 - 1)
    return bytes([KEY_INDEX[key], 0xC0 | n])


def chars(text):
    return idle(*("'" + c for c in text))


def scoring_game(fire_after_move_ms, move_after_fire_ms, rows_per_sweep):
    """A game of shots and moves sweeping the field up and down: with the right
    timing it ends with a score of 0 or more, so the score file is written."""
    keys = idle("Enter", "Space") + chars("n") + idle("Enter") + chars("ACE") + idle("Enter") \
        + chars("0") + idle("Enter")
    for i in range(400):
        keys += after_ms(fire_after_move_ms, "F1")
        keys += after_ms(move_after_fire_ms, "Down" if (i // rows_per_sweep) % 2 == 0 else "Up")
    return keys


def program_seeds():
    # The end-to-end tests' keyless game: past the credits and the banner, no
    # instructions, the name ACE and the last score 0.
    keyless = idle("Enter", "Space") + chars("n") + idle("Enter") + chars("ACE") + idle("Enter") \
        + chars("0") + idle("Enter")
    return [
        keyless,
        keyless + chars("N") + idle("Enter"),
        keyless + chars("N") + idle("Enter", "Esc"),
        keyless + chars("Y") + idle("Enter") + chars("ACE") + idle("Enter") + chars("0")
        + idle("Enter"),
        # Instructions, then a game with shots and moves at play speed.
        idle("Enter", "Space") + chars("Y") + idle("Enter", "Space") + chars("ACE") + idle("Enter")
        + chars("0") + idle("Enter") + after_ms(500, "F1") + after_ms(40, "Up") + after_ms(40, "F1")
        + after_ms(1000, "Down") + after_ms(20, "F1") + after_ms(2000, "F1"),
        # Holds: fire held for seconds, then the fighter driven up and down.
        keyless + hold("F1", 8, 4) + hold("Up", 4, 2) + hold("Down", 8, 1) + hold("F1", 8, 8),
        # A break at each question, and during play (only at a question it ends the run).
        idle("Enter", "Space", "Ctrl-C", "Esc"),
        keyless[:-4] + idle("CtrlBreak", "Space"),
        keyless + after_ms(1000, "Ctrl-C") + after_ms(1000, "CtrlBreak"),
        # Typed ahead during play: the keys answer the closing question.
        keyless + after_ms(1000, "'Y") + after_ms(2, "Enter") + after_ms(2, "Enter")
        + after_ms(2, "Enter"),
        # Shots and moves that end the game with a score above 0: the score file is written.
        scoring_game(60, 700, 16) + chars("Y") + idle("Enter") + chars('"A,C"') + idle("Enter")
        + chars("-0") + idle("Enter"),
        # Refused answers and the legend key at the questions.
        idle("Enter", "Space") + chars("n") + idle("Ctrl-T", "Enter") + chars("A,C") + idle("Enter")
        + chars('"A,C"') + idle("Enter") + chars("1E39") + idle("Enter") + chars("&H") + idle("Enter"),
    ]


# ------------------------------------------------------------- key script seeds

def key_script_seeds():
    """Scripts: every key name of the parser tests on key lines, each of their line
    and error cases, the README's example, and the ranking game's script in pieces
    of 48 lines. A recording the live game wrote is kept beside them as
    recording-live (not rewritten here)."""
    text = (ROOT / "tests/headless/key_script_test.cpp").read_text()
    names = [c_bytes(m.group(1)) for m in
             re.finditer(r'\{"((?:[^"\\\n]|\\.)*)",\s*(?:character|noCharacter|KeyEvent)', text)]
    cases = [c_bytes(m.group(1)) for m in
             re.finditer(r'\{\s*"((?:[^"\\\n]|\\.)*)",\s*(?:\{|\d)', text)]
    seeds = [b"".join(b"key " + name + b"\n" for name in names)]
    seeds += [case for case in cases if case]
    readme = (ROOT / "README.md").read_text()
    example = readme[readme.index("### Example"):]
    example = example[example.index("    # past"):example.index("`build/vorpax-headless")]
    seeds.append("".join(line[4:] + "\n" for line in example.strip("\n").split("\n")).encode())
    game = (ROOT / "tests/e2e/scripts/ranking_game.txt").read_bytes().split(b"\n")
    seeds += [b"\n".join(game[i:i + 48]) + b"\n" for i in range(0, len(game), 48)]
    return seeds


# ---------------------------------------------------------------- exports seeds

SCREEN = 0xFF  # byte 0 of a screen line in fuzz_exports


def screen_line(when=0):
    return bytes([SCREEN, when])


def exports_seeds():
    """The program's seeds, and screen lines: at the credits, at a question, during
    play (when the program next polls, and timed), and waits longer than the 2 s an
    export keeps of them."""
    keyless = idle("Enter", "Space") + chars("n") + idle("Enter") + chars("ACE") + idle("Enter") \
        + chars("0") + idle("Enter")
    return program_seeds() + [
        screen_line() + keyless + screen_line() + screen_line(0x80 | 40),
        idle("Enter", "Space") + chars("n") + screen_line() + idle("Enter") + chars("ACE")
        + idle("Enter") + chars("0") + idle("Enter") + after_ms(1500, "F1") + screen_line(0x40 | 10),
        after_ms(5000, "Enter") + after_ms(3000, "Space") + chars("n") + idle("Enter")
        + after_ms(2500, "'A") + chars("CE") + idle("Enter") + chars("0") + idle("Enter")
        + hold("F1", 8, 8) + screen_line(0xC0),
    ]


def main():
    write("answer_parse", answer_parse_seeds())
    write("terminal_input", terminal_input_seeds())
    write("line_editor", line_editor_seeds())
    write("program", program_seeds())
    write("key_script", key_script_seeds())
    write("exports", exports_seeds())


if __name__ == "__main__":
    main()
