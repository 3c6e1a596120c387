# The types of the package brackenmoor_dat, for editors and type checkers.
import dataclasses
import os
from collections.abc import Iterable, Iterator
from types import TracebackType
from typing import Any, ClassVar, NamedTuple, Optional, Union

from _typeshed import ReadableBuffer
from typing_extensions import Self

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]

__version__: str
COMBAT_MANEUVER_TABLE_ID: int

class DatHeader(NamedTuple):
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

class DatFileEntry(NamedTuple):
    id: int
    bit_flags: int
    offset: int
    size: int
    timestamp: int
    version: int
    compressed: bool

class CombatManeuver(NamedTuple):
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
    id: int
    rows: tuple[CombatManeuver, ...]

class DatError(Exception):
    variant: ClassVar[str]
    debug: str
    def __init__(self, message: str, debug: str = "", **payload: Any) -> None: ...

class IoError(DatError, OSError):
    kind: str

class BinReadError(DatError):
    kind: str
    errno: Optional[int]
    notes: list[str]

class NotFoundError(DatError, KeyError):
    file_id: int

class DuplicateIdError(DatError):
    file_id: int

class DuplicateNamespacedIdError(DatError):
    namespace: str
    file_id: int

class InvalidMagicError(DatError):
    format: str

class UnsupportedVersionError(DatError):
    version: int

class InvalidNamespaceError(DatError):
    namespace: str

class CorruptionError(DatError):
    description: str

class DecompressionFailedError(DatError):
    file_id: int
    declared_size: Optional[int]
    produced_size: Optional[int]

class PathError(DatError, OSError):
    path: str
    kind: str

class OtherError(DatError):
    text: str

class FileIterator(Iterator[tuple[int, Union[bytes, DatError]]]):
    def __iter__(self) -> Self: ...
    def __next__(self) -> tuple[int, Union[bytes, DatError]]: ...
    def close(self) -> None: ...

class Archive:
    def __init__(self, path: _Path) -> None: ...
    @property
    def filename(self) -> Union[str, bytes]: ...
    @property
    def closed(self) -> bool: ...
    def close(self) -> None: ...
    def __enter__(self) -> Self: ...
    def __exit__(
        self,
        exc_type: Optional[type[BaseException]],
        exc_value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None: ...
    def __len__(self) -> int: ...
    def __contains__(self, file_id: object) -> bool: ...
    def __repr__(self) -> str: ...
    @property
    def header(self) -> DatHeader: ...
    def entry(self, file_id: int) -> DatFileEntry: ...
    def entries(self) -> list[DatFileEntry]: ...
    def ids(self) -> list[int]: ...
    def read(self, file_id: int, *, decompress: bool = True, checked: bool = True) -> bytes: ...
    def read_many(
        self, ids: Optional[Iterable[int]] = None, *, decompress: bool = True, checked: bool = True
    ) -> FileIterator: ...
    def verify(self) -> list[tuple[int, DatError]]: ...
    def combat_maneuver_table(self) -> CombatManeuverTable: ...

def open(path: _Path) -> Archive: ...
def decompress_lrs(stored: ReadableBuffer) -> bytes: ...
def motion_command_name(motion_id: int) -> Optional[str]: ...
def portal_dat_path() -> Optional[str]: ...
