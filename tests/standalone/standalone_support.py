"""What the checks of the Standalone share: its programs and the tools around it, each under a
time limit and stopped by its process id, a virtual display of their own, and the framework's
text form of the state the Standalone keeps in its settings."""

import os
import select
import subprocess
import time

# Limits: every program ends by itself within its own.
PROGRAM_LIMIT_SECONDS = 120
TOOL_LIMIT_SECONDS = 20
START_SECONDS = 60
STOP_SECONDS = 15


class CheckFailed(Exception):
    pass


def limited(argv, seconds):
    return ["timeout", "--kill-after=5", str(seconds)] + list(argv)


def status_text(rc):
    """What an exit status of a program under `timeout` says."""
    if rc == 124:
        return "reached its time limit and was stopped"
    if rc == 127:
        return "was not found"
    if rc < 0 or rc > 128:
        return f"died of signal {-rc if rc < 0 else rc - 128}"
    return f"exited with {rc}"


class Programs:
    """The long-running programs of the check, each under a time limit, stopped by its id."""

    def __init__(self, work, env):
        self.work, self.env, self.running = work, env, {}

    def start(self, name, argv, env=None, **popen):
        log = open(os.path.join(self.work, name + ".log"), "w")
        self.running[name] = subprocess.Popen(limited(argv, PROGRAM_LIMIT_SECONDS), stdin=subprocess.DEVNULL,
                                              stdout=log, stderr=subprocess.STDOUT, env=env or self.env, **popen)
        log.close()
        return self.running[name]

    def log_tail(self, name, lines=5):
        """The last lines the program printed, to quote in a failure: " (…)", or nothing."""
        text = open(os.path.join(self.work, name + ".log"), errors="replace").read().splitlines()
        said = " | ".join(line for line in text[-lines:] if line.strip())
        return f" ({said})" if said else ""

    def alive(self, name):
        return self.running[name].poll() is None

    def wait(self, name, seconds):
        """The program's exit status once it ended by itself, within seconds."""
        try:
            rc = self.running[name].wait(seconds)
        except subprocess.TimeoutExpired:
            raise CheckFailed(f"{name} did not end within {seconds} s")
        del self.running[name]
        return rc

    def stop(self, name, how, seconds=STOP_SECONDS):
        """Asks the program to end (a signal to its id), and the time it took."""
        started = time.monotonic()
        self.running[name].send_signal(how)
        rc = self.wait(name, seconds)
        return rc, time.monotonic() - started

    def stop_all(self):
        """After a failure: each program still running is terminated (its `timeout` kills it
        5 s later if it does not end)."""
        for name, process in list(self.running.items()):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            del self.running[name]


def tool(env, *argv):
    """Runs a tool (of JACK's, of the X server's) to its end; its output."""
    run = subprocess.run(limited(argv, TOOL_LIMIT_SECONDS), env=env, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True)
    if run.returncode != 0:
        raise CheckFailed(f"{' '.join(argv)} {status_text(run.returncode)}: {run.stderr.strip()[-300:]}")
    return run.stdout


def start_display(programs):
    """A virtual display on a free number. Xvfb writes the number it took, then a newline, into
    a pipe: read up to the newline, as a pipe closed between the two writes makes Xvfb quit."""
    read_end, write_end = os.pipe()
    programs.start("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                   pass_fds=(write_end,))
    os.close(write_end)
    said, deadline = b"", time.monotonic() + START_SECONDS
    while not said.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
        more = os.read(read_end, 16) if ready else b""
        if not more:
            break
        said += more
    os.close(read_end)
    number = said.decode().strip()
    if not said.endswith(b"\n") or not number.isdigit():
        raise CheckFailed(f"Xvfb gave no display within {START_SECONDS} s{programs.log_tail('Xvfb')}")
    return ":" + number


def juce_base64(data):
    """The framework's own text form of a memory block, in which the Standalone keeps the
    plug-in's state: the length, a dot, then six bits a character, lowest bits first."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = int.from_bytes(data, "little")
    return f"{len(data)}." + "".join(table[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))

def juce_base64_decode(text):
    """The memory block `juce_base64` writes as text."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    size, _, encoded = text.partition(".")
    bits = sum(table.index(c) << (6 * i) for i, c in enumerate(encoded))
    return (bits & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def expect_clean_stop(programs, name, how):
    rc, took = programs.stop(name, how)
    if rc != 0:
        raise CheckFailed(f"{name} {status_text(rc)} when asked to stop{programs.log_tail(name)}")
    return took
