"""Each failure raises the exception class of its library error variant, with the
library's message and debug form and the variant's payload as attributes; misuse
(a closed archive, wrong arguments) raises the standard Python exceptions."""

from __future__ import annotations

import errno
import os
import pickle
import shutil
from pathlib import Path
from typing import Any, Callable

import pytest

import brackenmoor_dat as bd
from conftest import (
    LOOPING_ID,
    PAST_THE_END_ID,
    SHORT_STREAM_ID,
    LibraryDump,
    assert_same_error,
)

MISSING_ID = 0x12345678

# Every way of asking for a file, each raising NotFoundError for a missing id.
LOOKUPS: dict[str, Callable[[bd.Archive, int], object]] = {
    "read": lambda archive, file_id: archive.read(file_id),
    "read stored": lambda archive, file_id: archive.read(file_id, decompress=False),
    "read unchecked": lambda archive, file_id: archive.read(file_id, checked=False),
    "entry": lambda archive, file_id: archive.entry(file_id),
}


@pytest.mark.parametrize("lookup", LOOKUPS)
def test_a_missing_id_is_a_not_found_error_and_a_key_error(
        test_archive: Callable[[str], Path], lookup: str) -> None:
    with bd.open(test_archive("block1024_in_sequence")) as archive:
        with pytest.raises(KeyError) as raised:
            LOOKUPS[lookup](archive, MISSING_ID)
        [(_, streamed)] = list(archive.read_many([MISSING_ID]))
    for error in (raised.value, streamed):
        assert isinstance(error, bd.NotFoundError)
        assert (str(error), error.debug, error.file_id) == (
            "File ID 12345678 not found in provider", "NotFound(305419896)", MISSING_ID)


# A damaged file of an archive, the exception reading it raises and the
# attributes that exception has.
DAMAGED_FILES = [
    ("damaged", SHORT_STREAM_ID, bd.DecompressionFailedError,
     {"file_id": SHORT_STREAM_ID, "declared_size": 800}),
    ("damaged", PAST_THE_END_ID, bd.IoError, {"kind": "UnexpectedEof", "errno": None}),
    ("looping_chain", LOOPING_ID, bd.CorruptionError, {}),
]


@pytest.mark.parametrize("archive_name,file_id,error_class,attributes", DAMAGED_FILES)
def test_a_damaged_file_raises_its_variant(
        test_archive: Callable[[str], Path], dumps: Callable[[Path], LibraryDump],
        archive_name: str, file_id: int, error_class: type[bd.DatError],
        attributes: dict[str, Any]) -> None:
    path = test_archive(archive_name)
    expected = dumps(path).files["checked"][file_id]
    with bd.open(path) as archive:
        with pytest.raises(error_class) as raised:
            archive.read(file_id)
    assert_same_error(raised.value, expected)
    assert {name: getattr(raised.value, name) for name in attributes} == attributes


def test_a_short_stream_is_an_error_only_when_checked(
        test_archive: Callable[[str], Path], dumps: Callable[[Path], LibraryDump]) -> None:
    path = test_archive("damaged")
    with bd.open(path) as archive:
        with pytest.raises(bd.DecompressionFailedError) as raised:
            archive.read(SHORT_STREAM_ID)
        partial = archive.read(SHORT_STREAM_ID, checked=False)
    assert partial == dumps(path).files["decoded"][SHORT_STREAM_ID]
    assert raised.value.produced_size == len(partial) < 800
    assert isinstance(raised.value, bd.DatError) and not isinstance(raised.value, OSError)


def test_io_and_path_failures_are_os_errors() -> None:
    assert issubclass(bd.IoError, OSError) and issubclass(bd.PathError, OSError)
    assert not issubclass(bd.BinReadError, OSError)
    assert issubclass(bd.NotFoundError, KeyError)
    for name in bd.__all__:
        value = getattr(bd, name)
        if isinstance(value, type) and issubclass(value, Exception):
            assert issubclass(value, bd.DatError)


def truncated(source: Path, directory: Path, length: int) -> Path:
    path = directory / f"truncated-{length}.dat"
    with source.open("rb") as whole, path.open("wb") as cut:
        cut.write(whole.read(length))
    return path


def fifo(directory: Path) -> Path:
    path = directory / "pipe"
    os.mkfifo(path)
    return path


def directory_itself(directory: Path) -> Path:
    return directory


def missing(directory: Path) -> Path:
    return directory / "no such archive.dat"


# Archives that cannot be opened: how to make one, the exception opening it
# raises (its joined standard class where it has one) and its attributes.
UNOPENABLE = {
    "header cut short": (lambda directory, sample: truncated(sample, directory, 350),
                         bd.BinReadError,
                         {"kind": "UnexpectedEof", "errno": None,
                          "notes": ["While parsing field 'free_count' in DatHeader"]}),
    "directory cut short": (lambda directory, sample: truncated(sample, directory, 271000),
                            bd.IoError, {"kind": "UnexpectedEof", "errno": None}),
    "named pipe": (lambda directory, sample: fifo(directory), bd.PathError,
                   {"kind": "InvalidInput", "errno": None}),
    "directory": (lambda directory, sample: directory_itself(directory), IsADirectoryError,
                  {"kind": "IsADirectory", "errno": None}),
    "missing file": (lambda directory, sample: missing(directory), FileNotFoundError,
                     {"kind": "NotFound", "errno": errno.ENOENT,
                      "strerror": os.strerror(errno.ENOENT)}),
}


@pytest.mark.parametrize("case", UNOPENABLE)
def test_an_archive_that_cannot_be_opened_raises_its_variant(
        case: str, tmp_path: Path, sample_archive: Path,
        dumps: Callable[[Path], LibraryDump]) -> None:
    make, error_class, attributes = UNOPENABLE[case]
    path = make(tmp_path, sample_archive)
    with pytest.raises(error_class) as raised:
        bd.Archive(path)
    error = raised.value
    expected = dumps(path).open_error
    assert expected is not None
    assert_same_error(error, expected)
    assert {name: getattr(error, name) for name in attributes} == attributes
    if isinstance(error, bd.PathError):
        assert error.path == error.filename == str(path)


def test_a_closed_archive_raises_value_error(sample_archive: Path) -> None:
    with bd.open(sample_archive) as archive:
        pass
    uses: list[Callable[[], object]] = [
        lambda: len(archive), lambda: 0x30000000 in archive, lambda: archive.header,
        lambda: archive.entry(0x30000000), archive.entries, archive.ids,
        lambda: archive.read(0x30000000), lambda: archive.read_many(), archive.verify,
        archive.combat_maneuver_table,
    ]
    for use in uses:
        with pytest.raises(ValueError, match="^I/O operation on a closed archive$"):
            use()
    assert archive.closed and repr(archive).endswith(" closed>")
    archive.close()


# Wrong arguments, the exception each raises and a piece of its text.
WRONG_ARGUMENTS: list[tuple[Callable[[bd.Archive], object], type[Exception], str]] = [
    (lambda archive: archive.read("0x30000000"), TypeError, "an id must be an int, not str"),
    (lambda archive: archive.read(805306368.0), TypeError, "not float"),
    (lambda archive: archive.read(-1), OverflowError, "0 to 0xFFFFFFFF, not -1"),
    (lambda archive: archive.read(2**32), OverflowError, "not 4294967296"),
    (lambda archive: archive.read(2**80), OverflowError, "0 to 0xFFFFFFFF"),
    (lambda archive: archive.read(1, True), TypeError, "incompatible function arguments"),
    (lambda archive: archive.read_many(5), TypeError, "not iterable"),
    (lambda archive: archive.read_many([1, "2"]), TypeError, "not str"),
    (lambda archive: archive.entry(None), TypeError, "not NoneType"),
    (lambda archive: bd.Archive(None), TypeError, "NoneType"),
    (lambda archive: bd.Archive(b"portal\0.dat"), ValueError, "embedded null byte"),
    (lambda archive: bd.Archive("portal\0.dat"), ValueError, "embedded null byte"),
    (lambda archive: bd.decompress_lrs("text"), TypeError, ""),
    (lambda archive: bd.decompress_lrs(memoryview(b"abcdefgh")[::2]), BufferError, ""),
    (lambda archive: bd.motion_command_name(-5), OverflowError, "not -5"),
]


@pytest.mark.parametrize("call,error_class,text", WRONG_ARGUMENTS)
def test_wrong_arguments_raise_before_anything_is_read(
        sample_archive: Path, call: Callable[[bd.Archive], object],
        error_class: type[Exception], text: str) -> None:
    with bd.open(sample_archive) as archive:
        with pytest.raises(error_class, match=text.replace("(", r"\(").replace(")", r"\)")):
            call(archive)
        # Nothing is broken by it.
        assert len(archive.read(0x30000000)) > 0


def test_anything_but_an_id_is_not_in_an_archive(sample_archive: Path) -> None:
    with bd.open(sample_archive) as archive:
        assert 0x30000000 in archive
        for other in ("0x30000000", 805306368.0, -1, 2**32 + 0x30000000, None, [0x30000000]):
            assert other not in archive


def test_errors_pickle_whole(sample_archive: Path, tmp_path: Path) -> None:
    errors: list[bd.DatError] = []
    with bd.open(sample_archive) as archive:
        for call in (lambda: archive.read(MISSING_ID), lambda: bd.Archive(tmp_path / "missing")):
            with pytest.raises(bd.DatError) as raised:
                call()
            errors.append(raised.value)
    for error in errors:
        copy = pickle.loads(pickle.dumps(error))
        assert type(copy) is type(error)
        assert (str(copy), copy.debug, copy.args) == (str(error), error.debug, error.args)
        assert vars(copy) == vars(error)
    assert errors[1].errno == pickle.loads(pickle.dumps(errors[1])).errno == errno.ENOENT


def test_errors_can_be_made_by_hand() -> None:
    error = bd.DecompressionFailedError("Failed to recover compressed file 00000005", file_id=5)
    assert (str(error), error.debug, error.file_id, error.declared_size) == (
        "Failed to recover compressed file 00000005", "", 5, None)
    with pytest.raises(TypeError, match="no attribute 'size'"):
        bd.NotFoundError("File ID 00000005 not found in provider", size=5)


def test_a_copied_archive_opens_while_the_original_is_gone(sample_archive: Path,
                                                          tmp_path: Path) -> None:
    # The archive needs only its open file, not its path, once open.
    copy = tmp_path / "copy.dat"
    shutil.copy(sample_archive, copy)
    with bd.open(copy) as archive:
        copy.unlink()
        assert len(archive.read(0x30000000)) > 0


def test_objects_made_without_init_refuse_every_use(sample_archive: Path) -> None:
    archive = bd.Archive.__new__(bd.Archive)
    files = bd.FileIterator.__new__(bd.FileIterator)
    uses: list[Callable[[], object]] = [
        lambda: len(archive), archive.close, lambda: archive.closed,
        lambda: archive.read(0x30000000), lambda: archive.read_many(), lambda: next(files),
        files.close,
    ]
    for use in uses:
        with pytest.raises(TypeError, match="made without its __init__"):
            use()
    with pytest.raises(TypeError):
        bd.FileIterator()
    opened = bd.Archive(sample_archive)
    opened.__init__(sample_archive.parent / "missing.dat")  # type: ignore[misc]
    assert len(opened) > 0 and opened.filename == str(sample_archive)
    opened.close()
