"""Every archive shape the C++ tests build reads through Python as the C++ library
reads it: header, entries, and every file decompressed, as stored and checked,
one at a time and in bulk, errors included."""

from __future__ import annotations

from pathlib import Path
from typing import Callable

import pytest

import brackenmoor_dat as bd
from conftest import (
    DAMAGED_SHAPES,
    SOUND_SHAPES,
    LibraryDump,
    assert_same_contents,
)

# For each form of the dump, the keyword arguments of read() and read_many() that give it.
FORMS = {
    "checked": {},
    "decoded": {"checked": False},
    "stored": {"decompress": False},
}


@pytest.fixture(params=[*SOUND_SHAPES, *DAMAGED_SHAPES, "sample"])
def archive_path(request: pytest.FixtureRequest, test_archive: Callable[[str], Path],
                 sample_archive: Path) -> Path:
    return sample_archive if request.param == "sample" else test_archive(request.param)


def read_or_error(archive: bd.Archive, file_id: int, **form: bool) -> object:
    try:
        return archive.read(file_id, **form)
    except bd.DatError as error:
        return error


def test_header_and_entries_are_the_library_s(
        archive_path: Path, dumps: Callable[[Path], LibraryDump]) -> None:
    expected = dumps(archive_path)
    with bd.open(archive_path) as archive:
        assert list(archive.header) == expected.header
        entries = archive.entries()
        assert [(e.id, e.bit_flags, e.offset, e.size, e.timestamp, e.version)
                for e in entries] == expected.entries
        assert all(entry.compressed == bool(entry.bit_flags & 1) for entry in entries)
        assert archive.ids() == [entry[0] for entry in expected.entries]
        assert len(archive) == len(expected.entries)
        assert all(archive.entry(entry.id) == entry and entry.id in archive for entry in entries)


@pytest.mark.parametrize("form", FORMS)
def test_every_file_reads_as_the_library_reads_it(
        archive_path: Path, dumps: Callable[[Path], LibraryDump], form: str) -> None:
    expected = dumps(archive_path).files[form]
    with bd.open(archive_path) as archive:
        for file_id, contents in expected.items():
            assert_same_contents(read_or_error(archive, file_id, **FORMS[form]), contents)
        streamed = list(archive.read_many(expected, **FORMS[form]))
    assert [file_id for file_id, _ in streamed] == list(expected)
    for (_, contents), expected_contents in zip(streamed, expected.values()):
        assert_same_contents(contents, expected_contents)


def test_the_combat_maneuver_table_is_the_library_s(
        archive_path: Path, dumps: Callable[[Path], LibraryDump]) -> None:
    expected = dumps(archive_path)
    with bd.open(archive_path) as archive:
        if expected.table_error is not None:
            with pytest.raises(bd.DatError) as raised:
                archive.combat_maneuver_table()
            assert_same_contents(raised.value, expected.table_error)
            return
        table = archive.combat_maneuver_table()
    assert table.id == expected.table_id
    assert [tuple(row[:5]) for row in table.rows] == expected.rows


def test_the_sample_table_names_its_values_and_holds_the_audit_s_finding(
        sample_archive: Path) -> None:
    with bd.open(sample_archive) as archive:
        rows = archive.combat_maneuver_table().rows
    backhands = [row for row in rows if row.style_name == "SwordShieldCombat"
                 and row.motion_name is not None and row.motion_name.startswith("Backhand")]
    assert sorted((row.attack_height_name, row.attack_type_name, row.motion_name)
                  for row in backhands) == [("High", "Slash", "BackhandHigh"),
                                            ("Low", "Slash", "BackhandLow"),
                                            ("Medium", "Slash", "BackhandMed")]
    for row in rows:
        assert row.style_name == bd.motion_command_name(row.style)
        assert row.motion_name == bd.motion_command_name(row.motion)
        assert row.attack_height_name == {1: "High", 2: "Medium", 3: "Low"}.get(row.attack_height)
        assert row.attack_type_name == ("Slash" if row.attack_type == 4 else None)
