"""The module's functions (decompress_lrs, motion_command_name, portal_dat_path),
its version, its documentation, and the archive's life as a context manager."""

from __future__ import annotations

import inspect
import os
import pydoc
from pathlib import Path

import pytest

import brackenmoor_dat as bd

# Stored bytes and the plain bytes the LRS decoder makes of them.
LRS_CASES = [
    (b"", b""),
    (b"ab", b"ab"),
    (bytes.fromhex("05000000 40 61 0102"), b"aaaaa"),
    (bytes.fromhex("05000000 20 61 62 0201"), b"ababa"),
    (bytes.fromhex("04000000 20 61 62 0300"), b"abaa"),
    # Declares 9 bytes but ends after three.
    (bytes.fromhex("09000000 00 61 62 63"), b"abc"),
    # Stops at the declared size in the middle of a back-reference.
    (bytes.fromhex("06000000 40 7a 010f"), b"zzzzzz"),
]


@pytest.mark.parametrize("stored,plain", LRS_CASES)
def test_decompress_lrs_is_the_library_s_decoder(stored: bytes, plain: bytes) -> None:
    for given in (stored, bytearray(stored), memoryview(stored)):
        assert bd.decompress_lrs(given) == plain


def test_motion_command_names_come_from_the_vocabulary() -> None:
    assert bd.motion_command_name(0x1000005E) == "BackhandHigh"
    assert bd.motion_command_name(0x80000040) == "SwordShieldCombat"
    assert bd.motion_command_name(0) == "Invalid"
    assert bd.motion_command_name(0x1000005D + 0x00010000) is None
    assert bd.motion_command_name(0xFFFFFFFF) is None


def test_portal_dat_path_follows_the_environment(monkeypatch: pytest.MonkeyPatch,
                                                 tmp_path: Path) -> None:
    archive = tmp_path / "portal.dat"
    archive.write_bytes(b"")
    monkeypatch.setenv("BRACKENMOOR_PORTAL_DAT", str(archive))
    assert bd.portal_dat_path() == str(archive)
    monkeypatch.setenv("BRACKENMOOR_PORTAL_DAT", str(tmp_path / "missing.dat"))
    fallback = bd.portal_dat_path()
    assert fallback is None or fallback.endswith("dats/portal.dat")


def test_the_version_is_the_project_s() -> None:
    assert bd.__version__ == os.environ["BRACKENMOOR_PROJECT_VERSION"]


def test_an_archive_is_a_context_manager(sample_archive: Path) -> None:
    with bd.open(sample_archive) as archive:
        assert isinstance(archive, bd.Archive) and not archive.closed
        assert archive.filename == sample_archive.as_posix()
        assert repr(archive) == f"<brackenmoor_dat.Archive filename={str(sample_archive)!r} " \
                                f"files={len(archive)}>"
    assert archive.closed
    with bd.Archive(os.fsencode(sample_archive)) as by_bytes:
        assert by_bytes.filename == os.fsencode(sample_archive)
        assert by_bytes.entries() == bd.Archive(sample_archive).entries()


def test_records_are_plain_values(sample_archive: Path) -> None:
    with bd.open(sample_archive) as archive:
        entry = archive.entry(bd.COMBAT_MANEUVER_TABLE_ID)
        table = archive.combat_maneuver_table()
        header = archive.header
    assert entry._asdict().keys() == {"id", "bit_flags", "offset", "size", "timestamp",
                                      "version", "compressed"}
    assert {entry: 1}[entry] == 1 and header == header._replace()
    assert table.id == bd.COMBAT_MANEUVER_TABLE_ID == 0x30000000
    with pytest.raises(AttributeError):
        table.id = 0  # type: ignore[misc]
    assert all(isinstance(row, bd.CombatManeuver) for row in table.rows)


PUBLIC_CALLABLES = [name for name in bd.__all__ if callable(getattr(bd, name))]


@pytest.mark.parametrize("name", PUBLIC_CALLABLES)
def test_everything_public_is_documented(name: str) -> None:
    value = getattr(bd, name)
    assert value.__module__.startswith("brackenmoor_dat")
    assert inspect.getdoc(value), name
    if isinstance(value, type) and value.__module__ == "brackenmoor_dat":
        for member_name, member in vars(value).items():
            if callable(member) and not member_name.startswith("_"):
                # A pybind11 docstring starts with the signature; a description follows it.
                lines = (inspect.getdoc(member) or "").splitlines()
                assert len(lines) > 1 or not lines[0].startswith(member_name + "("), \
                    f"{name}.{member_name}"


def test_help_reads_as_documentation() -> None:
    text = pydoc.render_doc(bd.Archive, renderer=pydoc.plaintext)
    for expected in ("read(self: brackenmoor_dat.Archive, file_id: int, *, decompress: bool = "
                     "True, checked: bool = True) -> bytes",
                     "raises DecompressionFailedError", "An iterator over the files"):
        assert expected in text
