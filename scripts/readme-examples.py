"""The cmd examples of the Windows README.txt, run as they are written.

An example is a command at a prompt of the folder C:\\Users\\me (or one below it), indented four
spaces, followed by the lines it prints, up to a blank line. PowerShell's examples (a prompt that
starts with "PS ") are left out: there is no PowerShell to run them.

    readme-examples.py batch README.txt EXAMPLES.bat
        writes a batch file that runs every example in the order written, each command as it
        stands in README.txt, a marker line after each; run it from the folder that stands for
        C:\\Users\\me. A batch file reads a command as the prompt does but for %, which the
        examples use only in %ERRORLEVEL%, the same in both.
    readme-examples.py compare README.txt OUTPUT
        compares what the batch file printed with what README.txt shows, for the commands whose
        lines are the program's or cmd's own echo and type (copy, mkdir, cd and ren print what
        cmd prints, which differs between cmd's versions). The banner's time is left out of the
        comparison. Exits 1, showing each difference, when any differs.
"""

import re
import sys

PROMPT = re.compile(r"^    C:\\Users\\me[^>]*>(.*)$")
BANNER = re.compile(r"^TarvikValidate  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
MARKER = "::end of a README example::"
COMPARED = ("TarvikValidate ", "echo ", "type ")


def examples(readme):
    """The (command, lines it prints) of README.txt's cmd examples, in order."""
    found = []
    lines = open(readme, encoding="ascii").read().replace("\r\n", "\n").split("\n")
    for number, line in enumerate(lines):
        prompt = PROMPT.match(line)
        if not prompt:
            continue
        printed = []
        for following in lines[number + 1:]:
            if not following.startswith("    ") or PROMPT.match(following):
                break
            printed.append(following[4:])
        found.append((prompt.group(1), printed))
    if not found:
        sys.exit(f"{readme} shows no example at a prompt of C:\\Users\\me")
    return found


def comparable(line):
    return "TarvikValidate  (the time of the run)" if BANNER.match(line) else line


def main():
    mode, readme, other = sys.argv[1:4]
    commands = examples(readme)
    if mode == "batch":
        with open(other, "w", newline="\r\n", encoding="ascii") as batch:
            batch.write("@echo off\n")
            for command, _ in commands:
                batch.write(f"{command}\necho {MARKER}\n")
        return 0
    printed = open(other, encoding="utf-8").read().replace("\r\n", "\n").split(MARKER + "\n")
    if len(printed) != len(commands) + 1:
        print(f"the batch file printed {len(printed) - 1} markers for {len(commands)} commands",
              file=sys.stderr)
        return 1
    differs = 0
    for (command, expected), output in zip(commands, printed):
        if not command.startswith(COMPARED):
            continue
        got = [comparable(line) for line in output.split("\n") if line]
        wanted = [comparable(line) for line in expected]
        if got != wanted:
            differs = 1
            print(f"C:\\Users\\me>{command}\n  README.txt shows: {wanted}\n  cmd printed:      {got}",
                  file=sys.stderr)
    return differs


if __name__ == "__main__":
    sys.exit(main())
