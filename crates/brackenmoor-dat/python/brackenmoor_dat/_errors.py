"""The exceptions of brackenmoor_dat: DatError and one subclass per variant.

The archive library reports every failure as one error of twelve variants.
Each variant is a subclass of DatError here, named after it (NotFound is
NotFoundError, PathError stays PathError). An exception's text is the
library's one-line message form, its `debug` attribute the structural debug
form, and the variant's payload are its other attributes.

A missing file id is also a KeyError. The I/O and path failures (IoError,
PathError) are also an OSError, with `errno` (None when the library made the
error itself, as for a named pipe it refuses) and, when their kind has one,
the matching standard subclass: a path that names nothing raises a PathError
that is also a FileNotFoundError, a directory one that is also an
IsADirectoryError.
"""

from __future__ import annotations

import os
from typing import Any, ClassVar

__all__ = [
    "BinReadError",
    "CorruptionError",
    "DatError",
    "DecompressionFailedError",
    "DuplicateIdError",
    "DuplicateNamespacedIdError",
    "InvalidMagicError",
    "InvalidNamespaceError",
    "IoError",
    "NotFoundError",
    "OtherError",
    "PathError",
    "UnsupportedVersionError",
]


class DatError(Exception):
    """A failure of an archive operation: one variant of the library's error.

    str(error) is the library's one-line message form, for example
    "File ID 30000000 not found in provider", and `debug` its structural debug
    form, for example "NotFound(805306368)". Each subclass names its variant in
    `variant` and holds the variant's payload as attributes. Exceptions pickle,
    so they cross process boundaries (multiprocessing) whole.
    """

    #: The library's name of the variant, for example "NotFound".
    variant: ClassVar[str] = ""
    # The payload's attribute names.
    _fields: ClassVar[tuple[str, ...]] = ()

    def __init__(self, message: str, debug: str = "", **payload: Any) -> None:
        """An error with the text `message`, the debug form `debug` and the
        variant's attributes given by name (missing ones are None)."""
        super().__init__(message)
        unknown = sorted(payload.keys() - set(self._fields))
        if unknown:
            raise TypeError(f"{type(self).__name__} has no attribute {unknown[0]!r}")
        self.debug = debug
        for name in self._fields:
            setattr(self, name, payload.get(name))

    def __str__(self) -> str:
        return str(self.args[0]) if self.args else ""

    def __reduce__(self) -> tuple[Any, ...]:
        payload = {name: getattr(self, name) for name in self._fields}
        return (_make_error, (self.variant, str(self), self.debug, payload))


class _OsFailure(DatError, OSError):
    """A DatError that is also an OSError, with the standard attributes
    `strerror` and `filename` made from its payload."""

    def __init__(self, message: str, debug: str = "", **payload: Any) -> None:
        super().__init__(message, debug, **payload)
        self.strerror = None if self.errno is None else os.strerror(self.errno)  # type: ignore
        self.filename = getattr(self, "path", None)


class IoError(_OsFailure):
    """A read, seek or other file operation failed ("IO error: ...").

    `kind` is the library's class of the failure ("UnexpectedEof" when the
    file ends inside a block chain), `errno` the operating system's error
    number or None.
    """

    variant = "Io"
    _fields = ("kind", "errno")


class BinReadError(DatError):
    """A record (the header, a directory entry, the combat maneuver table) could
    not be decoded ("Binary read error: ...").

    `kind` and `errno` are those of the underlying I/O failure ("UnexpectedEof"
    when the data ends inside a field); `notes` lists the fields and records it
    passed through, innermost first ("While parsing field 'magic' in DatHeader").
    """

    variant = "BinRead"
    _fields = ("kind", "errno", "notes")


class NotFoundError(DatError, KeyError):
    """The archive has no file of the id asked for ("File ID 30000000 not found
    in provider"); `file_id` is that id. Also a KeyError."""

    variant = "NotFound"
    _fields = ("file_id",)


class DuplicateIdError(DatError):
    """The same file id was met twice; `file_id` is that id. No operation of this
    library raises it."""

    variant = "DuplicateId"
    _fields = ("file_id",)


class DuplicateNamespacedIdError(DatError):
    """The same file id was met twice within one namespace; `namespace` and
    `file_id` say which. No operation of this library raises it."""

    variant = "DuplicateNamespacedId"
    _fields = ("namespace", "file_id")


class InvalidMagicError(DatError):
    """A format's magic value did not match; `format` names the format. No
    operation of this library raises it."""

    variant = "InvalidMagic"
    _fields = ("format",)


class UnsupportedVersionError(DatError):
    """A format version the library does not handle; `version` is that version.
    No operation of this library raises it."""

    variant = "UnsupportedVersion"
    _fields = ("version",)


class InvalidNamespaceError(DatError):
    """A namespace the library does not know; `namespace` is its name. No
    operation of this library raises it."""

    variant = "InvalidNamespace"
    _fields = ("namespace",)


class CorruptionError(DatError):
    """The archive is inconsistent: a directory that loops or fans out beyond what
    the file could hold, a block chain that never ends ("Corruption detected:
    ..."); `description` says what and where."""

    variant = "Corruption"
    _fields = ("description",)


class DecompressionFailedError(DatError):
    """A compressed file's stream ended before the size it declares ("Failed to
    recover compressed file 30000000: its stream declares 4448 bytes but
    produced 4059"); `file_id` is the file, `declared_size` and
    `produced_size` the two sizes (None when they are not known)."""

    variant = "DecompressionFailed"
    _fields = ("file_id", "declared_size", "produced_size")


class PathError(_OsFailure):
    """The archive file could not be opened ("Failed to open file at ...: ...").

    `path` (also `filename`) is the path as text, `kind` the library's class
    of the failure ("NotFound", "IsADirectory", "InvalidInput" for a named pipe
    or a device) and `errno` the operating system's error number or None.
    """

    variant = "PathError"
    _fields = ("path", "kind", "errno")


class OtherError(DatError):
    """Any other failure, memory running out among them ("Other error: ...");
    `text` says what failed."""

    variant = "Other"
    _fields = ("text",)


_VARIANT_CLASSES: dict[str, type[DatError]] = {
    error_class.variant: error_class
    for error_class in (IoError, BinReadError, NotFoundError, DuplicateIdError,
                        DuplicateNamespacedIdError, InvalidMagicError,
                        UnsupportedVersionError, InvalidNamespaceError, CorruptionError,
                        DecompressionFailedError, PathError, OtherError)
}

# The standard OSError subclass of each kind of I/O failure that has one.
_STANDARD_CLASS_OF_KIND: dict[str, type[OSError]] = {
    "NotFound": FileNotFoundError,
    "PermissionDenied": PermissionError,
    "Interrupted": InterruptedError,
    "IsADirectory": IsADirectoryError,
    "NotADirectory": NotADirectoryError,
    "WouldBlock": BlockingIOError,
}

# IoError and PathError joined with a standard subclass, made on first use.
_joined_classes: dict[tuple[type[DatError], type[OSError]], type[DatError]] = {}


def _class_of(variant: str, kind: Any) -> type[DatError]:
    """The class of an error of `variant` whose I/O failure is of `kind`."""
    error_class = _VARIANT_CLASSES[variant]
    standard = _STANDARD_CLASS_OF_KIND.get(kind) if OSError in error_class.__mro__ else None
    if standard is None:
        return error_class
    joined = _joined_classes.get((error_class, standard))
    if joined is None:
        joined = type(error_class.__name__, (error_class, standard), {
            "__module__": error_class.__module__,
            "__qualname__": error_class.__qualname__,
            "__doc__": error_class.__doc__,
        })
        _joined_classes[(error_class, standard)] = joined
    return joined


def _make_error(variant: str, message: str, debug: str, payload: dict[str, Any]) -> DatError:
    """The exception of the library's error of `variant`, as the extension module
    and unpickling make it."""
    return _class_of(variant, payload.get("kind"))(message, debug, **payload)


for _error_class in (DatError, *_VARIANT_CLASSES.values()):
    _error_class.__module__ = "brackenmoor_dat"
del _error_class
