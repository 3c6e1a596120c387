"""read_many streams from the bulk reader: the files and the errors in the order
asked for, a bounded amount ahead, and no reading left once the iterator
is closed, dropped or its archive closed."""

from __future__ import annotations

import gc
import os
import time
from pathlib import Path
from typing import Callable

import pytest

import brackenmoor_dat as bd
from conftest import (
    LAST_SOUND_ID,
    PAST_THE_END_ID,
    SHORT_STREAM_ID,
    SOUND_COMPRESSED_ID,
    SOUND_PLAIN_ID,
    LibraryDump,
    assert_same_contents,
)

# The archive "large": 48 files of 2 MiB, ids 1 to 48.
LARGE_FILE_COUNT = 48
LARGE_FILE_SIZE = 2 << 20
# How far the reading may run ahead of an iteration that has not moved: the
# queue, the two batches the bulk reader holds and its window, with room.
MOST_BYTES_AHEAD = 40 << 20


def threads() -> int:
    return len(os.listdir("/proc/self/task"))


def bytes_read() -> int:
    """What this process has read through system calls so far."""
    with open("/proc/self/io") as io:
        for line in io:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    raise AssertionError("no rchar in /proc/self/io")


def test_a_damaged_archive_gives_the_good_files_and_the_errors_in_order(
        test_archive: Callable[[str], Path], dumps: Callable[[Path], LibraryDump]) -> None:
    path = test_archive("damaged")
    expected = dumps(path).files["checked"]
    missing = 0x7FFFFFFF
    ids = [LAST_SOUND_ID, SHORT_STREAM_ID, SOUND_PLAIN_ID, missing, PAST_THE_END_ID,
           SOUND_COMPRESSED_ID, SOUND_PLAIN_ID]
    with bd.open(path) as archive:
        streamed = list(archive.read_many(iter(ids)))
    assert [file_id for file_id, _ in streamed] == ids
    kinds = [type(contents).__name__ for _, contents in streamed]
    assert kinds == ["bytes", "DecompressionFailedError", "bytes", "NotFoundError", "IoError",
                     "bytes", "bytes"]
    for file_id, contents in streamed:
        if file_id != missing:
            assert_same_contents(contents, expected[file_id])


def test_without_ids_every_file_comes_in_id_order(sample_archive: Path) -> None:
    with bd.open(sample_archive) as archive:
        ids = [file_id for file_id, _ in archive.read_many()]
        assert ids == archive.ids() == sorted(ids)
        assert list(archive.read_many([])) == []


def test_the_reading_stays_a_bounded_amount_ahead(test_archive: Callable[[str], Path]) -> None:
    path = test_archive("large")
    with bd.open(path) as archive:
        before = bytes_read()
        files = archive.read_many()
        first_id, first = next(files)
        # Time enough to read the whole archive, were the reading unbounded.
        time.sleep(0.5)
        ahead = bytes_read() - before
        rest = sum(len(contents) for _, contents in files if isinstance(contents, bytes))
    assert (first_id, len(first), rest) == (1, LARGE_FILE_SIZE,
                                           (LARGE_FILE_COUNT - 1) * LARGE_FILE_SIZE)
    assert ahead < MOST_BYTES_AHEAD < LARGE_FILE_COUNT * LARGE_FILE_SIZE


# Ways to stop an iteration half way, each taking the archive and the iterator.
STOPS: dict[str, Callable[[bd.Archive, bd.FileIterator], None]] = {
    "closed": lambda archive, files: files.close(),
    "dropped": lambda archive, files: None,
    "archive closed": lambda archive, files: archive.close(),
}


@pytest.mark.parametrize("stop", STOPS)
def test_stopping_half_way_stops_the_reading(test_archive: Callable[[str], Path],
                                             stop: str) -> None:
    path = test_archive("large")
    threads_before = threads()
    archive = bd.open(path)
    files = archive.read_many()
    next(files)
    assert threads() > threads_before
    STOPS[stop](archive, files)
    if stop == "dropped":
        del files
        gc.collect()
    else:
        with pytest.raises(StopIteration if stop == "closed" else ValueError):
            next(files)
    # The reader's threads are gone, and nothing more is read.
    assert threads() == threads_before
    settled = bytes_read()
    time.sleep(0.2)
    assert bytes_read() - settled < 1 << 20
    archive.close()


def test_an_iterator_may_outlive_its_archive_object(test_archive: Callable[[str], Path],
                                                    dumps: Callable[[Path], LibraryDump]) -> None:
    path = test_archive("block1024_in_sequence")
    files = bd.open(path).read_many()
    gc.collect()
    assert dict(files) == dumps(path).files["checked"]


def test_an_ended_iterator_stays_ended(test_archive: Callable[[str], Path]) -> None:
    threads_before = threads()
    with bd.open(test_archive("block12_scattered")) as archive:
        files = archive.read_many([0, 0xFFFFFFFF])
        assert [file_id for file_id, _ in files] == [0, 0xFFFFFFFF]
        assert threads() == threads_before
        for _ in range(2):
            with pytest.raises(StopIteration):
                next(files)
        files.close()
        files.close()
        assert iter(files) is files
    with pytest.raises(StopIteration):
        next(files)
