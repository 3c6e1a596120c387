"""The Python side of the benchmarks of the Python module: each mode times one
way of reading files from Python, inside this process (its start and imports
left out), and prints "SECONDS BYTES" for python_benchmark.cpp.

  python_reading.py read_many ARCHIVE [PASSES]   brackenmoor_dat: open, then every file through
                                                 read_many; the last of PASSES passes (1) is timed
  python_reading.py zipfile ZIP                  zipfile: open, then every member, one by one
  python_reading.py tarfile TAR                  tarfile: open, then every member, in order
  python_reading.py read_small ARCHIVE ID CALLS  brackenmoor_dat: archive.read(ID), CALLS times
  python_reading.py make_zip ROOT LIST ZIP       writes a stored (uncompressed) ZIP of the files
                                                 LIST names, relative to ROOT (prints nothing)
"""

import sys
import tarfile
import time
import zipfile

import brackenmoor_dat


def read_many(archive_path: str, passes: str = "1") -> tuple[float, int]:
    for _ in range(int(passes)):
        start = time.perf_counter()
        total = 0
        with brackenmoor_dat.open(archive_path) as archive:
            for _, data in archive.read_many():
                if isinstance(data, brackenmoor_dat.DatError):
                    raise data
                total += len(data)
        seconds = time.perf_counter() - start
    return seconds, total


def read_zip(zip_path: str) -> tuple[float, int]:
    start = time.perf_counter()
    total = 0
    with zipfile.ZipFile(zip_path) as archive:
        for member in archive.infolist():
            total += len(archive.read(member))
    return time.perf_counter() - start, total


def read_tar(tar_path: str) -> tuple[float, int]:
    start = time.perf_counter()
    total = 0
    with tarfile.open(tar_path) as archive:
        for member in archive:
            if member.isreg():
                extracted = archive.extractfile(member)
                assert extracted is not None
                total += len(extracted.read())
    return time.perf_counter() - start, total


def read_small(archive_path: str, file_id: str, calls: str) -> tuple[float, int]:
    with brackenmoor_dat.open(archive_path) as archive:
        read = archive.read
        wanted = int(file_id, 0)
        count = int(calls)
        start = time.perf_counter()
        for _ in range(count):
            data = read(wanted)
        return time.perf_counter() - start, len(data) * count


def make_zip(root: str, list_path: str, zip_path: str) -> None:
    with open(list_path) as names, zipfile.ZipFile(zip_path, "w", zipfile.ZIP_STORED) as archive:
        for name in names:
            name = name.rstrip("\n")
            archive.write(f"{root.rstrip('/')}/{name}", name)


MODES = {"read_many": read_many, "zipfile": read_zip, "tarfile": read_tar,
         "read_small": read_small}

if __name__ == "__main__":
    mode, *arguments = sys.argv[1:]
    if mode == "make_zip":
        make_zip(*arguments)
    else:
        seconds, total = MODES[mode](*arguments)
        print(f"{seconds:.9f} {total}")
