"""Threads and processes: reads run without the GIL, several threads read one
archive together and get the library's bytes, closing an archive under a
reading thread is safe, and a forked child can read while an iterator made
before the fork refuses to."""

from __future__ import annotations

import os
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path
from typing import Callable

import pytest

import brackenmoor_dat as bd
from conftest import LibraryDump, assert_same_contents


def test_two_threads_reading_one_archive_get_the_library_s_bytes(
        sample_archive: Path, dumps: Callable[[Path], LibraryDump]) -> None:
    expected = dumps(sample_archive).files["checked"]
    ids = list(expected)
    results: dict[str, dict[int, object]] = {}
    start = threading.Barrier(3)

    def read_one_by_one(archive: bd.Archive) -> None:
        start.wait()
        results["read"] = {file_id: archive.read(file_id) for file_id in ids}

    def read_in_bulk(archive: bd.Archive) -> None:
        start.wait()
        results["read_many"] = dict(archive.read_many(reversed(ids)))

    def verify(archive: bd.Archive) -> None:
        start.wait()
        results["verify"] = {file_id: error for file_id, error in archive.verify()}

    with bd.open(sample_archive) as archive:
        threads = [threading.Thread(target=work, args=(archive,))
                   for work in (read_one_by_one, read_in_bulk, verify)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    for name in ("read", "read_many"):
        assert results[name].keys() == expected.keys()
        for file_id, contents in expected.items():
            assert_same_contents(results[name][file_id], contents)
    assert results["verify"] == {}


def call_lets_other_threads_run(call: Callable[[], object]) -> bool:
    """True when another thread runs while `call` is in progress. Python code
    switches threads only every 30 s here, so the other thread gets to run
    while `call` is in progress only if `call` releases the GIL; some calls
    are short, so it is given fifty chances."""
    interval = sys.getswitchinterval()
    sys.setswitchinterval(30)
    try:
        for _ in range(50):
            in_call = [False]
            seen_in_call: list[bool] = []
            go = threading.Event()

            def look() -> None:
                go.wait()
                seen_in_call.append(in_call[0])

            other = threading.Thread(target=look)
            other.start()
            in_call[0] = True
            go.set()
            call()
            in_call[0] = False
            other.join()
            if seen_in_call == [True]:
                return True
        return False
    finally:
        sys.setswitchinterval(interval)


def long_lrs_stream() -> bytes:
    # Declares 64 MiB: a literal, then back-references of 17 bytes at distance 1.
    plain_size = 64 << 20
    groups = plain_size // (17 * 8) + 1
    return plain_size.to_bytes(4, "little") + b"\x7fh\x01\x0f" + b"\xff" + b"\x01\x0f" * 8 * groups


# Calls that read, each of which must release the GIL while it works.
def reading_calls(archive: bd.Archive, archive_path: Path) -> dict[str, Callable[[], object]]:
    stream = long_lrs_stream()
    return {
        "open": lambda: bd.Archive(archive_path).close(),
        "read": lambda: archive.read(1),
        "read stored": lambda: archive.read(2, decompress=False),
        "read_many": lambda: list(archive.read_many()),
        "verify": archive.verify,
        "decompress_lrs": lambda: bd.decompress_lrs(stream),
    }


@pytest.mark.parametrize("name", ["open", "read", "read stored", "read_many", "verify",
                                  "decompress_lrs"])
def test_reading_releases_the_gil(test_archive: Callable[[str], Path], name: str) -> None:
    path = test_archive("large")
    with bd.open(path) as archive:
        assert call_lets_other_threads_run(reading_calls(archive, path)[name])


def test_the_gil_check_sees_a_call_that_keeps_it() -> None:
    assert not call_lets_other_threads_run(lambda: sum(range(200_000)))


def test_closing_an_archive_under_reading_threads(test_archive: Callable[[str], Path]) -> None:
    archive = bd.open(test_archive("large"))
    outcomes: list[str] = []
    started = threading.Barrier(3)

    def read_repeatedly() -> None:
        started.wait()
        try:
            while True:
                archive.read(1 + len(outcomes) % 48)
        except ValueError as error:
            outcomes.append(str(error))

    def iterate() -> None:
        started.wait()
        try:
            for _ in archive.read_many(list(range(1, 49)) * 100):
                pass
            outcomes.append("iteration ended")
        except ValueError as error:
            outcomes.append(str(error))

    threads = [threading.Thread(target=work) for work in (read_repeatedly, iterate)]
    for thread in threads:
        thread.start()
    started.wait()
    time.sleep(0.1)
    archive.close()
    for thread in threads:
        thread.join()
    assert outcomes == ["I/O operation on a closed archive"] * 2


def test_a_forked_child_reads_but_does_not_take_over_an_iterator(
        test_archive: Callable[[str], Path]) -> None:
    archive = bd.open(test_archive("large"))
    files = archive.read_many()
    next(files)
    first = archive.read(1)
    # The reader has filled what it may and waits for room when the process forks.
    time.sleep(0.2)
    child = os.fork()
    if child == 0:
        status = 1
        try:
            try:
                next(files)
            except RuntimeError as error:
                if "forked" in str(error) and archive.read(1) == first:
                    status = 0
            files.close()
            del files
            archive.close()
        finally:
            os._exit(status)
    deadline = time.monotonic() + 10
    while (waited := os.waitpid(child, os.WNOHANG)) == (0, 0):
        if time.monotonic() > deadline:
            os.kill(child, signal.SIGKILL)
            os.waitpid(child, 0)
            pytest.fail("the forked child hangs")
        time.sleep(0.01)
    assert os.waitstatus_to_exitcode(waited[1]) == 0
    assert len(list(files)) == len(archive) - 1
    archive.close()


# Reads from daemon threads, and a dropped iterator at module level, while the
# interpreter exits.
EXIT_WHILE_READING = """
import sys, threading, time
import brackenmoor_dat as bd
archive = bd.open(sys.argv[1])
files = archive.read_many()
next(files)
def read_in_bulk():
    while True:
        for _ in archive.read_many():
            pass
def read_and_verify():
    while True:
        archive.read(1)
        archive.verify()
for work in (read_in_bulk, read_and_verify):
    threading.Thread(target=work, daemon=True).start()
time.sleep(0.3)
"""


@pytest.mark.skipif("tsan" in os.environ.get("LD_PRELOAD", ""),
                    reason="ThreadSanitizer's runtime, preloaded into an interpreter built "
                           "without it, crashes when the interpreter ends a daemon thread "
                           "(pthread_exit) with instrumented frames on its stack")
def test_the_interpreter_exits_while_daemon_threads_read(
        test_archive: Callable[[str], Path]) -> None:
    run = subprocess.run([sys.executable, "-c", EXIT_WHILE_READING, str(test_archive("large"))],
                         capture_output=True, text=True, timeout=60)
    assert (run.returncode, run.stderr) == (0, "")
