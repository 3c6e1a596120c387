"""The records brackenmoor_dat hands out: the header, directory entries and the
combat maneuver table with its rows.

They are plain immutable values: DatHeader, DatFileEntry and CombatManeuver are
named tuples (so `entry._asdict()` gives a dict ready for JSON or CSV), and
CombatManeuverTable is a frozen dataclass holding its rows.
"""

from __future__ import annotations

import dataclasses
import typing
from typing import Optional

__all__ = ["CombatManeuver", "CombatManeuverTable", "DatFileEntry", "DatHeader"]


class DatHeader(typing.NamedTuple):
    """The archive header: its seventeen fields in file order, each held as read
    (nothing in it is validated). `block_size` is the length of one block, its
    4-byte link included; `root_offset` the offset of the root directory node (0:
    no directory); `version_string` sixteen raw bytes."""

    magic: int
    block_size: int
    file_size: int
    dataset: int
    subset: int
    free_head: int
    free_tail: int
    free_count: int
    root_offset: int
    new_lru: int
    old_lru: int
    use_lru: int
    master_map_id: int
    engine_version: int
    game_version: int
    version_string: bytes
    version_minor: int


class DatFileEntry(typing.NamedTuple):
    """A directory entry: the file's id, its flags (bit 0: stored LRS-compressed,
    as `compressed` says), the offset of its first block, the count of bytes
    stored (the compressed length when compressed), and its timestamp and
    version, held as read."""

    id: int
    bit_flags: int
    offset: int
    size: int
    timestamp: int
    version: int
    compressed: bool


class CombatManeuver(typing.NamedTuple):
    """One row of the combat maneuver table: the stance (`style`, a motion command
    id), the attack height (1 High, 2 Medium, 3 Low), the attack type code (4 is
    Slash), the minimum skill level and the motion that plays (a motion command
    id), followed by the names of the stance, height, attack type and motion, each
    None where the library knows no name for the value."""

    style: int
    attack_height: int
    attack_type: int
    min_skill_level: int
    motion: int
    style_name: Optional[str]
    attack_height_name: Optional[str]
    attack_type_name: Optional[str]
    motion_name: Optional[str]


@dataclasses.dataclass(frozen=True)
class CombatManeuverTable:
    """The decoded combat maneuver table: its own id, as stored, and its rows in
    file order."""

    id: int
    rows: tuple[CombatManeuver, ...]


for _record in (DatHeader, DatFileEntry, CombatManeuver, CombatManeuverTable):
    _record.__module__ = "brackenmoor_dat"
del _record
