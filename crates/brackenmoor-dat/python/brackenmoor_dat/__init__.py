"""Read the block-structured portal archives (portal.dat) of an online
role-playing game: list their files, read them (undoing LRS compression),
check them and decode the combat maneuver table.

    import brackenmoor_dat as bd

    with bd.open("portal.dat") as archive:
        print(len(archive), "files, blocks of", archive.header.block_size, "bytes")
        table = archive.combat_maneuver_table()
        for file_id, data in archive.read_many():
            if isinstance(data, bd.DatError):
                print(f"0x{file_id:08X}: {data}")

Archive (or open) opens an archive; its methods read files by id, one at a
time (read) or streamed in bulk (read_many), and check them all (verify). Every
failure raises a subclass of DatError, whose text is the library's message.
The module is the C++ library brackenmoor_dat, built for this interpreter.
"""

from __future__ import annotations

import os
from typing import Union

from ._errors import (
    BinReadError,
    CorruptionError,
    DatError,
    DecompressionFailedError,
    DuplicateIdError,
    DuplicateNamespacedIdError,
    InvalidMagicError,
    InvalidNamespaceError,
    IoError,
    NotFoundError,
    OtherError,
    PathError,
    UnsupportedVersionError,
)
from ._records import CombatManeuver, CombatManeuverTable, DatFileEntry, DatHeader
from ._brackenmoor_dat import (
    COMBAT_MANEUVER_TABLE_ID,
    Archive,
    FileIterator,
    __version__,
    decompress_lrs,
    motion_command_name,
    portal_dat_path,
)

__all__ = [
    "COMBAT_MANEUVER_TABLE_ID",
    "Archive",
    "BinReadError",
    "CombatManeuver",
    "CombatManeuverTable",
    "CorruptionError",
    "DatError",
    "DatFileEntry",
    "DatHeader",
    "DecompressionFailedError",
    "DuplicateIdError",
    "DuplicateNamespacedIdError",
    "FileIterator",
    "InvalidMagicError",
    "InvalidNamespaceError",
    "IoError",
    "NotFoundError",
    "OtherError",
    "PathError",
    "UnsupportedVersionError",
    "__version__",
    "decompress_lrs",
    "motion_command_name",
    "open",
    "portal_dat_path",
]


def open(path: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]) -> Archive:
    """Opens the archive at `path`: the same as Archive(path)."""
    return Archive(path)
