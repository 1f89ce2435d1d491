#!/usr/bin/env python3
"""Fails when a source uses Qt SQL's registry of named connections other than through records/Connections.h:
that registry's lock, met by two threads at once, is what the ThreadSanitizer build reports as an unlock by the
wrong thread.

Usage: check_sql_registry.py <source root>    (prints each offending line)
"""
import pathlib
import re
import sys

FOLDERS = ["app", "bench", "items", "libs", "port", "records", "sim", "tests"]
HELPER = "records/store/src/Connections.cpp"
REGISTRY_CALL = re.compile(
    r"\bQSqlDatabase\s*::\s*(addDatabase|cloneDatabase|connectionNames|contains|database|removeDatabase)\s*\(")
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}


def main():
    root = pathlib.Path(sys.argv[1])
    problems = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or path.relative_to(root).as_posix() == HELPER:
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                if REGISTRY_CALL.search(line):
                    problems.append(f"{path}:{number}: {line.strip()}  (use records/Connections.h)")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
