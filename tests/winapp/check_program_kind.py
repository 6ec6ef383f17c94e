"""rimtext.exe is a GUI program that needs the system's DLLs only.

Usage: check_program_kind.py OBJDUMP EXE
Reads the program's headers with MinGW's objdump: its subsystem must be the
Windows GUI and every DLL it imports one that Windows itself ships (the C++
runtime, winpthread and the rest are linked in).
"""
import subprocess
import sys

SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll",
    "normaliz.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "user32.dll", "uxtheme.dll", "version.dll",
}


def main():
    objdump, program = sys.argv[1], sys.argv[2]
    headers = subprocess.run([objdump, "-p", program], check=True, capture_output=True, text=True).stdout
    dlls = [line.split(":", 1)[1].strip() for line in headers.splitlines() if line.strip().startswith("DLL Name:")]
    problems = ["imports %s, which Windows does not ship" % dll for dll in dlls if dll.lower() not in SYSTEM_DLLS]
    if "(Windows GUI)" not in headers:
        problems.append("is not a GUI program (its subsystem)")
    for problem in problems:
        print("%s %s" % (program, problem))
    if not problems:
        print("%s: a GUI program importing %s" % (program, ", ".join(dlls)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
