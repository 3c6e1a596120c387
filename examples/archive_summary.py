"""archive_summary.py ARCHIVE: opens a portal archive, prints how many files its
directory lists and how many rows its combat maneuver table has, then reads
every file and says how many bytes they hold and which are damaged.

Exit status: 0 all read, 1 the archive, its table or a file could not be read, 2 usage.
"""

import sys

import brackenmoor_dat as bd


def main(arguments: list[str]) -> int:
    if len(arguments) != 1:
        print("usage: archive_summary.py ARCHIVE", file=sys.stderr)
        return 2
    try:
        with bd.open(arguments[0]) as archive:
            print(f"{len(archive)} entries")
            table = archive.combat_maneuver_table()
            print(f"combat maneuver table 0x{table.id:08X}: {len(table.rows)} rows")
            total = damaged = 0
            for file_id, data in archive.read_many():
                if isinstance(data, bd.DatError):
                    print(f"archive_summary.py: file 0x{file_id:08X}: {data}", file=sys.stderr)
                    damaged += 1
                else:
                    total += len(data)
            print(f"{len(archive)} files, {total} bytes, {damaged} damaged")
    except bd.DatError as error:
        print(f"archive_summary.py: {arguments[0]}: {error}", file=sys.stderr)
        return 1
    return 1 if damaged else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
