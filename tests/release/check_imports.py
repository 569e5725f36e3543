#!/usr/bin/env python3
"""Checks the programs' imports against the reviewed list of what Windows
Vista offers.

usage: check_imports.py OBJDUMP ALLOWED PROGRAM...

ALLOWED holds one "dll function" a line (# starts a comment): every import
in it was checked to exist in Windows Vista. An import of any other DLL or
function fails the check until someone has checked its minimum Windows
version, and either added it to the list or looked it up at run time. Run
with --list to print the programs' imports in the list's form."""
import re
import subprocess
import sys


def imports(objdump, program):
    """{dll (lower case): {function}} as objdump -p lists them."""
    text = subprocess.run([objdump, "-p", program], capture_output=True, text=True, check=True).stdout
    table = {}
    dll = None
    in_imports = False
    for line in text.splitlines():
        if line.startswith("The Import Tables"):
            in_imports = True
            continue
        if in_imports and re.match(r"^(The |PE File Base Relocations)", line):
            in_imports = False
        if not in_imports:
            continue
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).lower()
            table.setdefault(dll, set())
            continue
        m = re.match(r"\s+[0-9a-f]+\s+\d+\s+(\S+)\s*$", line)
        if m and dll:
            table[dll].add(m.group(1))
        elif re.match(r"\s+[0-9a-f]+\s+<none>\s+([0-9a-f]+)", line) and dll:
            table[dll].add("#ordinal")  # by number: never allowed
    return table


def main(argv):
    listing = "--list" in argv
    argv = [a for a in argv if a != "--list"]
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    objdump, allowed_file, programs = argv[1], argv[2], argv[3:]
    allowed = set()
    with open(allowed_file, encoding="ascii") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if line:
                allowed.add((line[0].lower(), line[1]))
    failures = []
    for program in programs:
        table = imports(objdump, program)
        if not table:
            failures.append(f"{program}: no imports found (is it a PE file?)")
        for dll in sorted(table):
            for function in sorted(table[dll]):
                if listing:
                    print(dll, function)
                elif (dll, function) not in allowed:
                    failures.append(f"{program}: {dll} {function} is not among the imports checked for Windows Vista")
    for failure in failures:
        print(failure)
    if not listing:
        print(f"{len(programs)} programs checked, {len(failures)} imports not reviewed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
