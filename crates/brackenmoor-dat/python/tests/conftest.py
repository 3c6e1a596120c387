"""Fixtures of the Python module's tests: the archives that python_test_archives
and the sample generator write, and what the C++ library reads from an archive
(the dump of python_test_archives), to compare the module with."""

from __future__ import annotations

import dataclasses
import os
import re
import subprocess
from pathlib import Path
from typing import Callable, Optional, Union

import pytest

import brackenmoor_dat as bd

TEST_ARCHIVES_PROGRAM = os.environ.get("BRACKENMOOR_PYTHON_TEST_ARCHIVES", "")
SAMPLE_GENERATOR = os.environ.get("BRACKENMOOR_SAMPLE_GENERATOR", "")
# The environment of the C++ programs: without the sanitizer runtime that a
# sanitizer build preloads into the interpreter, since the programs carry
# their own.
PROGRAM_ENVIRONMENT = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}

# The archives python_test_archives writes, of sound shapes and damaged ones.
SOUND_SHAPES = [
    "block4",
    "block5_scattered",
    "block12_scattered",
    "block64_zero_and_unused_slots",
    "block1024_in_sequence",
    "block4096_deep_tree",
    "repeated_ids",
    "empty",
]
DAMAGED_SHAPES = ["damaged", "looping_chain"]

# Ids of the archive "damaged".
SOUND_PLAIN_ID = 0x01000001
SOUND_COMPRESSED_ID = 0x01000002
SHORT_STREAM_ID = 0x01000003
PAST_THE_END_ID = 0x01000004
LAST_SOUND_ID = 0x01000005
# Ids of the archive "looping_chain".
REACHED_ID = 0x02000001
LOOPING_ID = 0x02000002


@dataclasses.dataclass(frozen=True)
class LibraryError:
    """An error as the C++ library renders it."""

    message: str
    debug: str

    @property
    def variant(self) -> str:
        match = re.match(r"[A-Za-z]+", self.debug)
        assert match, self.debug
        return match.group()


Contents = Union[bytes, LibraryError]


@dataclasses.dataclass
class LibraryDump:
    """What the C++ library reads from an archive."""

    open_error: Optional[LibraryError] = None
    header: list[Union[int, bytes]] = dataclasses.field(default_factory=list)
    # (id, bit_flags, offset, size, timestamp, version), ids ascending.
    entries: list[tuple[int, ...]] = dataclasses.field(default_factory=list)
    # For "stored", "decoded" and "checked": each file's contents by id.
    files: dict[str, dict[int, Contents]] = dataclasses.field(
        default_factory=lambda: {"stored": {}, "decoded": {}, "checked": {}})
    table_error: Optional[LibraryError] = None
    table_id: Optional[int] = None
    rows: list[tuple[int, ...]] = dataclasses.field(default_factory=list)


def _error_of(text: bytes) -> LibraryError:
    message, debug = text.decode().split("\t", 1)
    return LibraryError(message, debug)


def parse_dump(data: bytes) -> LibraryDump:
    dump = LibraryDump()
    position = 0
    while position < len(data):
        end = data.index(b"\n", position)
        line = data[position:end]
        position = end + 1
        what, _, rest = line.partition(b" ")
        if what == b"open":
            dump.open_error = _error_of(rest[1:])
        elif what == b"header":
            fields = rest.split(b" ")
            dump.header = [int(field) for field in fields[:15]]
            dump.header += [bytes.fromhex(fields[15].decode()), int(fields[16])]
        elif what == b"entry":
            dump.entries.append(tuple(int(field) for field in rest.split(b" ")))
        elif what in (b"stored", b"decoded", b"checked"):
            file_id, _, value = rest.partition(b" ")
            if value.startswith(b"="):
                length = int(value[1:])
                contents: Contents = data[position:position + length]
                position += length + 1
            else:
                contents = _error_of(value[1:])
            dump.files[what.decode()][int(file_id)] = contents
        elif what == b"table":
            if rest.startswith(b"!"):
                dump.table_error = _error_of(rest[1:])
            else:
                dump.table_id = int(rest.split(b" ")[0])
        elif what == b"row":
            dump.rows.append(tuple(int(field) for field in rest.split(b" ")))
        else:
            raise AssertionError(f"unknown line in the dump: {line!r}")
    return dump


def library_dump(path: Path) -> LibraryDump:
    """What the C++ library reads from the archive at `path`."""
    run = subprocess.run([TEST_ARCHIVES_PROGRAM, "dump", str(path)], capture_output=True,
                         check=True, env=PROGRAM_ENVIRONMENT)
    return parse_dump(run.stdout)


def assert_same_error(error: object, expected: LibraryError) -> None:
    """`error` is the Python form of the library's error `expected`."""
    assert isinstance(error, bd.DatError), error
    assert (error.variant, str(error), error.debug) == (
        expected.variant, expected.message, expected.debug)


def assert_same_contents(contents: object, expected: Contents) -> None:
    if isinstance(expected, LibraryError):
        assert_same_error(contents, expected)
    else:
        assert contents == expected


@pytest.fixture(scope="session")
def test_archive(tmp_path_factory: pytest.TempPathFactory) -> Callable[[str], Path]:
    """The path of the archive of that name, written on first use."""
    if not TEST_ARCHIVES_PROGRAM:
        pytest.fail("BRACKENMOOR_PYTHON_TEST_ARCHIVES names no program: run the tests with ctest")
    directory = tmp_path_factory.mktemp("archives")
    written: dict[str, Path] = {}

    def archive(name: str) -> Path:
        if name not in written:
            subprocess.run([TEST_ARCHIVES_PROGRAM, "write", str(directory), name], check=True,
                           env=PROGRAM_ENVIRONMENT)
            written[name] = directory / f"{name}.dat"
        return written[name]

    return archive


@pytest.fixture(scope="session")
def sample_archive(tmp_path_factory: pytest.TempPathFactory) -> Path:
    """The sample portal archive of the generator's default seed."""
    if not SAMPLE_GENERATOR:
        pytest.fail("BRACKENMOOR_SAMPLE_GENERATOR names no program: run the tests with ctest")
    path = tmp_path_factory.mktemp("sample") / "portal.dat"
    subprocess.run([SAMPLE_GENERATOR, str(path)], check=True, capture_output=True,
                   env=PROGRAM_ENVIRONMENT)
    return path


@pytest.fixture(scope="session")
def dumps() -> Callable[[Path], LibraryDump]:
    """What the C++ library reads from an archive, dumped once per path."""
    made: dict[Path, LibraryDump] = {}

    def dump(path: Path) -> LibraryDump:
        if path not in made:
            made[path] = library_dump(path)
        return made[path]

    return dump
