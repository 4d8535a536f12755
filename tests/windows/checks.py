"""What the Windows test scripts share: checks that are counted, a failure
said as soon as it is seen, and the ending that reports the counts."""

import sys

failures = []
passed = 0


def check(condition, what):
    global passed
    if condition:
        passed += 1
    else:
        failures.append(what)
        print("FAILED:", what, flush=True)


def finish():
    """Reports the counts and ends the script: status 1 if any check failed."""
    print(f"{passed} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)
