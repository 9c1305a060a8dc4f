#!/usr/bin/env python3
"""Steinberg's VST3 validator on a VST3 bundle, held to a list of known failures.

Runs the validator's own self-test first (a validator that fails it judges nothing), then its
extensive suite on the bundle. Passes when every test of the suite passes but those named in
the list, and each listed one fails as listed; otherwise prints the validator's lines of every
test that differs from the list. The validator's whole output goes to the log file.

    check_validator.py --expected LIST --bundle BUNDLE --log FILE -- [EMULATOR...] VALIDATOR

The list: one failure a line, "suite | test | the validator's ERROR message", each after the
comment lines that say why it fails; a failing test that prints no ERROR line is listed with an
empty message.
"""

import argparse
import re
import signal
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field

RESULT = re.compile(r"^Result: (\d+) tests passed, (\d+) tests failed$")
SUITE = re.compile(r"^TestSuite : (.*)$")
SEPARATOR = re.compile(r"^-{20,}$")
TEST = re.compile(r"^\[(.+)\]$")
ERROR = re.compile(r"^ERROR: (.*)$")
SUCCEEDED, FAILED = "[Succeeded]", "[XXXXXXX Failed]"
# Printed in place of a result, or after one, when the validator cannot set a test up or tear
# it down: a failure of that test, which the validator itself counts as neither.
SETUP_FAILED, TEARDOWN_FAILED = "Failed to setup test!", "Failed to teardown test!"


@dataclass
class Test:
    suite: str
    name: str
    lines: list = field(default_factory=list)
    errors: list = field(default_factory=list)
    result: str = ""  # its result line, empty while it has none

    def failures(self):
        """The (suite, test, message) keys of this test's failure, none when it passed (a
        passing test may print ERROR lines of what it tolerates)."""
        if self.result == SUCCEEDED:
            return [(self.suite, self.name, e) for e in self.errors if e == TEARDOWN_FAILED]
        return [(self.suite, self.name, e) for e in self.errors or [""]]


def read_expected(path):
    """The listed failures as (suite, test, message) keys; every one must give its reason."""
    expected, reason = set(), []
    with open(path, encoding="utf-8") as listing:
        for number, line in enumerate(listing, 1):
            line = line.rstrip("\n")
            if line.startswith("#"):
                reason.append(line)
            elif not line.strip():
                reason = []
            else:
                fields = [f.strip() for f in line.split(" | ", 2)]
                if len(fields) != 3:
                    sys.exit(f"{path}:{number}: not 'suite | test | message': {line}")
                if not reason:
                    sys.exit(f"{path}:{number}: a listed failure needs comment lines above it saying why")
                expected.add(tuple(fields))
                reason = []
    return expected


def parse(lines):
    """The tests the validator ran, in order, and its closing result line's counts (or None)."""
    tests, suite, test, result = [], "", None, None
    for line in lines:
        if m := RESULT.match(line):
            result = (int(m[1]), int(m[2]))
        elif m := SUITE.match(line):
            suite, test = m[1], None
        elif SEPARATOR.match(line):
            test = None
        elif line in (SUCCEEDED, FAILED):
            if test and not test.result:
                test.lines.append(line)
                test.result = line
        elif m := TEST.match(line):
            test = Test(suite, m[1], [line])
            tests.append(test)
        elif test:
            test.lines.append(line)
            if m := ERROR.match(line):
                test.errors.append(m[1])
            elif line in (SETUP_FAILED, TEARDOWN_FAILED):
                test.errors.append(line)
    return tests, result


def run(command, timeout, log):
    """The command's exit status and output lines (None for the status when it timed out).
    The output goes through a file, not a pipe: what the command leaves running (wine's
    services) may hold its output open long after it ended."""
    log.write(f"$ {' '.join(command)}\n")
    with tempfile.TemporaryFile() as output:
        try:
            status = subprocess.run(command, stdout=output, stderr=subprocess.STDOUT, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            status = None
        output.seek(0)
        text = output.read().decode("utf-8", "replace").replace("\r\n", "\n")
    log.write(text)
    log.write(f"\n$ exit status: {status}\n\n")
    return status, text.splitlines()


def ended_how(status, timeout):
    if status is None:
        return f"did not end within {timeout:g} s"
    if -status in signal.valid_signals():
        return f"died of {signal.Signals(-status).name}"
    return f"ended with exit status {status}"


def show(lines, indent="    "):
    while lines and not lines[-1].strip():
        lines = lines[:-1]
    return "\n".join(indent + line for line in lines)


def describe(key):
    return " | ".join(key)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--expected", required=True, help="the list of known failures")
    parser.add_argument("--bundle", required=True, help="the VST3 bundle, as the validator names it")
    parser.add_argument("--log", required=True, help="where the validator's whole output goes")
    parser.add_argument("--timeout", type=float, default=300, help="seconds each run of the validator may take")
    parser.add_argument("validator", nargs="+", help="the validator, after the program that starts it if any")
    options = parser.parse_args()
    expected = read_expected(options.expected)

    with open(options.log, "w", encoding="utf-8") as log:
        status, lines = run(options.validator + ["-selftest"], options.timeout, log)
        if status != 0 or "0 failed test(s)." not in lines:
            print(f"vst3 validator: its own self-test {ended_how(status, options.timeout)}, so it judges nothing:")
            print(show(lines[-40:]))
            return 1
        status, lines = run(options.validator + ["-e", options.bundle], options.timeout, log)

    tests, result = parse(lines)
    if result is None:
        print(f"vst3 validator: it {ended_how(status, options.timeout)} before its result; its last lines:")
        print(show(lines[-40:]))
        return 1
    passed, failed = result
    problems = []
    # The validator ends with status 0 when every test passed and -1 when one failed; anything
    # else is a crash or a hang on the way out, with the plug-in still loaded.
    if status != (0 if failed == 0 else 255):
        problems.append(f"it {ended_how(status, options.timeout)} after its result line")
    if failed != sum(t.result == FAILED for t in tests):
        problems.append(f"it counts {failed} failures where its tests' lines show otherwise")
    if not tests or passed == 0:
        problems.append("it ran no test of the plug-in")

    failures = {key: test for test in tests for key in test.failures()}
    for key in sorted(failures.keys() - expected):
        problems.append(f"a failure that is not listed: {describe(key)}\n{show(failures[key].lines)}")
    for key in sorted(expected - failures.keys()):
        ran = [t for t in tests if (t.suite, t.name) == key[:2]]
        now = "\n".join(show(t.lines) for t in ran) if ran else "    (the validator ran no such test)"
        problems.append(f"a listed failure that no longer fails (take it off the list): {describe(key)}\n{now}")

    summary = f"{passed} tests passed, {failed} failed"
    if problems:
        print(f"vst3 validator on {options.bundle}: {summary}; against {options.expected}:")
        for problem in problems:
            print(f"  {problem}")
        print(f"the validator's whole output: {options.log}")
        return 1
    listed = "; ".join(describe(key) for key in sorted(expected))
    print(f"vst3 validator on {options.bundle}: {summary}, as listed ({listed})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
