"""The Standalone played through a real JACK server, as a Linux guitarist patches it in.

Starts a JACK server of its own (Debian's jackd2 on its dummy backend, under a server name
no other program uses), a virtual display, and the Standalone with a private home whose
settings file chooses the JACK device, input unmuted and a factory preset. Then, with the
JACK tools: the Standalone's ports must appear, wired to the server's system ports as its
settings say; jack_simple_client's sine, patched into both inputs with jack_connect, must
come out at the level the project's renderer gives for the same sine and preset (recorded
with jack_rec beside the sine itself); and the Standalone, on an interrupt, and the server,
on a terminate, must both end with status 0 in time, the Standalone having left the graph
and kept its JACK choice.

Every program runs under `timeout`, so each ends within its limit even if this script is
killed. The script stops the Standalone, the server and the display by their process ids
(their `timeout`'s, which passes the signal on), and jack_simple_client too; jack_rec ends by
itself after its recording. The server's shared memory and sockets live in /dev/shm: the check runs in a mount
namespace of its own with an empty /dev/shm where the system allows one (as root, or through
a user namespace), and in any case removes what the server left there that was not there
before.

    check_jack.py --standalone PROGRAM --renderer PROGRAM --plugin VST3_BUNDLE
                  --state PRESET_STATE --work SCRATCH_DIR
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

import numpy as np

from standalone_support import (CheckFailed, Programs, START_SECONDS, TOOL_LIMIT_SECONDS, expect_clean_stop,
                                juce_base64, limited, start_display, status_text, tool)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "daw"))
import daw_audio as audio  # noqa: E402  (the WAV reader and level measure the DAW checks use)

RATE = 48000
PERIOD = 256
# The Standalone's JACK client is named after the product; its settings file after it too.
CLIENT = "KolvaneTube"
SETTINGS_FILE = os.path.join(".config", CLIENT + ".settings")
EXPECTED_WIRING = {
    f"{CLIENT}:in_1": "system:capture_1",
    f"{CLIENT}:in_2": "system:capture_2",
    f"{CLIENT}:out_1": "system:playback_1",
    f"{CLIENT}:out_2": "system:playback_2",
}
# jack_simple_client plays a table of 200 samples of a sine at 0.2 peak: 240 Hz at 48 kHz,
# -17 dBFS RMS, about a guitar's DI level.
SINE_CLIENT = "sine"
SINE_PORT = f"{SINE_CLIENT}:output1"
SINE_TABLE = 200
SINE_PEAK = 0.2
# The recording's first half second holds jack_rec's own start; the rest is measured, long after
# the preset's start-up fades (60 ms, 0.2 s for the oversampling) and the supply's settling
# (steady within 0.25 s at this level), in stretches of 25 ms (six sine periods, so each
# stretch has the level of the whole): a period the server dropped under load spoils a stretch
# or two, not the measure. The level is the median stretch's, and nearly every stretch must
# have it.
RECORD_SECONDS = 2
STEADY_FROM = RATE // 2
STRETCH = RATE // 40
LEVEL_TOLERANCE_DB = 0.1
STRETCHES_AT_LEVEL = 0.9
DRY_TOLERANCE_DB = 0.01
# The preset must sound far enough from the default settings for the level to tell them apart.
PRESET_APART_DB = 1.0

PRIVATE_SHM_FLAG = "OSTREL_JACK_CHECK_PRIVATE_SHM"


# --- /dev/shm ------------------------------------------------------------------------------

def enter_private_shm():
    """Runs this script again in a mount namespace of its own, if the system allows one, and
    there puts an empty /dev/shm in place; returns when it cannot (or once inside)."""
    outer = os.environ.get(PRIVATE_SHM_FLAG)
    if outer and outer != os.readlink("/proc/self/ns/mnt"):
        mount_private_shm()
        return
    # Propagation as it is: a root that is no mount point (a chroot) refuses any change there;
    # inside, only the mount that holds /dev/shm is made private.
    namespace = ["unshare", "--mount", "--propagation", "unchanged"]
    if os.geteuid() != 0:
        namespace[1:1] = ["--user", "--map-root-user"]
    probe = subprocess.run(namespace + ["true"], capture_output=True, text=True)
    if probe.returncode != 0:
        print(f"jack: no private /dev/shm ({probe.stderr.strip()}): the machine's, cleaned after")
        return
    # Names the namespace left behind: /dev/shm is mounted over only in another one.
    env = dict(os.environ, **{PRIVATE_SHM_FLAG: os.readlink("/proc/self/ns/mnt")})
    os.execvpe(namespace[0], namespace + [sys.executable, os.path.abspath(__file__)] + sys.argv[1:], env)


def mount_private_shm():
    """In the new namespace: the mount holding /dev/shm stops passing mounts on to the machine's
    namespace, and an empty tmpfs goes over /dev/shm."""
    found = subprocess.run(["findmnt", "--noheadings", "--output", "TARGET", "--target", "/dev/shm"],
                           capture_output=True, text=True).stdout.split()
    holder = found[-1] if found else "/"
    for command in (["mount", "--make-rprivate", holder],
                    ["mount", "-t", "tmpfs", "-o", "mode=1777", "kolvanetube-jack-check", "/dev/shm"]):
        run = subprocess.run(command, capture_output=True, text=True)
        if run.returncode != 0:
            print(f"jack: no private /dev/shm ({run.stderr.strip()}): the machine's, cleaned after")
            return
    print("jack: a private /dev/shm for the server")


def jack_shm_entries():
    return {e for e in os.listdir("/dev/shm") if e.startswith("jack")}


def remove_shm_leftovers(before):
    """Removes what the server left in /dev/shm (its registry of segments, which JACK keeps
    for the next server) that was not there before the check."""
    left = sorted(jack_shm_entries() - before)
    for entry in left:
        path = os.path.join("/dev/shm", entry)
        shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.remove(path)
    return left


# --- The JACK graph ------------------------------------------------------------------------

def jack_ports(env):
    """Every port of the server and what it is connected to (jack_lsp -c)."""
    ports, port = {}, None
    for line in tool(env, "jack_lsp", "-c").splitlines():
        if line[:1].isspace():
            ports[port].add(line.strip())
        elif line:
            port = line
            ports[port] = set()
    return ports


# --- The Standalone's settings -------------------------------------------------------------

def write_settings(home, state):
    """The settings file the Standalone reads at start: the JACK device with the server's
    system ports in and out, two channels each, the input not muted, and the plug-in state."""
    root = ET.Element("PROPERTIES")
    ET.SubElement(ET.SubElement(root, "VALUE", name="audioSetup"), "DEVICESETUP", deviceType="JACK",
                  audioInputDeviceName="system", audioOutputDeviceName="system", audioDeviceRate=str(RATE),
                  audioDeviceBufferSize=str(PERIOD), audioDeviceInChans="11", audioDeviceOutChans="11")
    ET.SubElement(root, "VALUE", name="shouldMuteInput", val="0")
    ET.SubElement(root, "VALUE", name="filterState", val=juce_base64(state))
    path = os.path.join(home, SETTINGS_FILE)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    ET.ElementTree(root).write(path, encoding="UTF-8", xml_declaration=True)


def saved_device_type(home):
    setup = ET.parse(os.path.join(home, SETTINGS_FILE)).getroot().find("VALUE[@name='audioSetup']/DEVICESETUP")
    return setup.get("deviceType") if setup is not None else None


# --- Sound ---------------------------------------------------------------------------------

def write_sine(path):
    """jack_simple_client's sine on two channels, as the renderer's input; its RMS level (dBFS)."""
    table = (SINE_PEAK * np.sin(2 * np.pi * np.arange(SINE_TABLE) / SINE_TABLE)).astype(np.float32)
    sine = np.tile(table, RECORD_SECONDS * RATE // SINE_TABLE)
    audio.write_wav(path, np.column_stack([sine, sine]), RATE)
    return audio.rms_db(table)


def stretch_levels(path):
    """Per channel, the RMS level (dBFS) of each 25 ms stretch after the start."""
    samples, rate = audio.read_wav(path)
    count = (len(samples) - STEADY_FROM) // STRETCH
    if rate != RATE or count < 1:
        raise CheckFailed(f"{path}: {len(samples)} frames at {rate} Hz, too short to measure")
    steady = samples[STEADY_FROM:STEADY_FROM + count * STRETCH]
    return [np.array([audio.rms_db(s) for s in np.split(steady[:, c], count)]) for c in range(samples.shape[1])]


def render_level(args, work, state=None):
    """The renderer's steady output level for the sine, at the preset (or the default settings);
    its two channels are the same."""
    output = os.path.join(work, "render-preset.wav" if state else "render-default.wav")
    command = [args.renderer, "-q", os.path.join(work, "sine.wav"), "-o", output, "--plugin", args.plugin,
               "--block", str(PERIOD)]
    subprocess.run(limited(command + (["--load-state", state] if state else []), TOOL_LIMIT_SECONDS), check=True)
    return float(np.median(stretch_levels(output)[0]))


def compare_levels(recording, sine, preset, default):
    *outputs, dry = stretch_levels(recording)
    print(f"jack: the sine in at {np.median(dry):.3f} dBFS (sent {sine:.3f}); the renderer gives {preset:.3f} dBFS "
          f"at the preset, {default:.3f} at the default settings")
    if abs(np.median(dry) - sine) > DRY_TOLERANCE_DB:
        raise CheckFailed(f"the sine reached the Standalone at {np.median(dry):.3f} dBFS, not {sine:.3f}")
    if abs(preset - default) < PRESET_APART_DB:
        raise CheckFailed("the preset sounds too close to the default settings for the level to tell them apart")
    for channel, levels in enumerate(outputs, 1):
        level, near = float(np.median(levels)), int(np.sum(np.abs(levels - preset) <= LEVEL_TOLERANCE_DB))
        print(f"jack: out_{channel} {level:.3f} dBFS ({level - preset:+.4f} dB), "
              f"{near} of {len(levels)} stretches within {LEVEL_TOLERANCE_DB} dB")
        if abs(level - preset) > LEVEL_TOLERANCE_DB or near < STRETCHES_AT_LEVEL * len(levels):
            raise CheckFailed(f"out_{channel} does not play at the renderer's level")


# --- The check -----------------------------------------------------------------------------

def start_server(programs, env):
    """The JACK server, once its clients can reach it."""
    programs.start("jackd", ["jackd", "--no-realtime", "--name", env["JACK_DEFAULT_SERVER"],
                             "-d", "dummy", "-r", str(RATE), "-p", str(PERIOD)])
    try:
        tool(env, "jack_wait", "--wait", "--timeout", str(TOOL_LIMIT_SECONDS // 2))
    except CheckFailed as e:
        raise CheckFailed(f"the JACK server did not start{programs.log_tail('jackd')}: {e}")


def poll_ports(env, done, programs=None, name=None):
    """Lists the server's ports until done(ports) holds, for START_SECONDS at most or while the
    program named runs: whether it held, and the ports last listed."""
    deadline = time.monotonic() + START_SECONDS
    while True:
        ports = jack_ports(env)
        if done(ports):
            return True, ports
        if time.monotonic() > deadline or (name and not programs.alive(name)):
            return False, ports
        time.sleep(0.1)


def standalone_ports(ports):
    return {p: c for p, c in ports.items() if p.startswith(CLIENT + ":")}


def wait_for_standalone_ports(programs, env):
    """The Standalone's ports, once all four are there and wired as its settings say."""
    done, ports = poll_ports(env, lambda ports: all(system in ports.get(port, ())
                                                    for port, system in EXPECTED_WIRING.items()),
                             programs, "Standalone")
    if not done:
        raise CheckFailed(f"the Standalone's ports did not appear wired as its settings say: the server has "
                          f"{sorted(ports)}{programs.log_tail('Standalone')}")
    return standalone_ports(ports)


def play_and_record(programs, env, work):
    """The sine into both inputs, and a recording of both outputs beside the sine itself."""
    programs.start(SINE_CLIENT, ["jack_simple_client", SINE_CLIENT])
    if not poll_ports(env, lambda ports: SINE_PORT in ports, programs, SINE_CLIENT)[0]:
        raise CheckFailed(f"jack_simple_client's port did not appear{programs.log_tail(SINE_CLIENT)}")
    for port in (f"{CLIENT}:in_1", f"{CLIENT}:in_2"):
        tool(env, "jack_connect", SINE_PORT, port)
    recording = os.path.join(work, "recorded.wav")
    programs.start("jack_rec", ["jack_rec", "-f", recording, "-d", str(RECORD_SECONDS), "-b", "24",
                                f"{CLIENT}:out_1", f"{CLIENT}:out_2", SINE_PORT])
    rc = programs.wait("jack_rec", RECORD_SECONDS + TOOL_LIMIT_SECONDS)
    if rc != 0:
        raise CheckFailed(f"jack_rec {status_text(rc)}{programs.log_tail('jack_rec')}")
    return recording


def stop_sine(programs, env):
    """jack_simple_client on a terminate. Its handler closes its client from whichever thread
    the signal lands on, and on one of the client's own threads it hangs until `timeout` kills
    it: either way it must be out of the graph before anything else stops."""
    rc, _ = programs.stop(SINE_CLIENT, signal.SIGTERM)
    if rc not in (0, 137, -signal.SIGKILL):
        raise CheckFailed(f"jack_simple_client {status_text(rc)} when asked to stop")
    if not poll_ports(env, lambda ports: SINE_PORT not in ports)[0]:
        raise CheckFailed("jack_simple_client's ports stayed in the graph after it ended")
    return "ended" if rc == 0 else "hung and was killed"


def stop_everything(programs, env, home):
    """The sine, then the Standalone on an interrupt (as on Ctrl+C), each gone from the graph
    before the server stops: a client that ends while the server stops can make the server's
    last notice to it fail and the server die of the broken pipe. The display last."""
    sine_end = stop_sine(programs, env)
    took = expect_clean_stop(programs, "Standalone", signal.SIGINT)
    if not poll_ports(env, lambda ports: not standalone_ports(ports))[0]:
        raise CheckFailed("the Standalone's ports stayed in the graph after it quit")
    if saved_device_type(home) != "JACK":
        raise CheckFailed(f"the Standalone saved the device type {saved_device_type(home)!r}, not JACK")
    server_took = expect_clean_stop(programs, "jackd", signal.SIGTERM)
    expect_clean_stop(programs, "Xvfb", signal.SIGTERM)
    print(f"jack: jack_simple_client {sine_end}; the Standalone quit in {took:.2f} s (status 0, out of the graph, "
          f"JACK kept in its settings), the server in {server_took:.2f} s (status 0)")


def run_check(args, work, env, programs):
    home = env["HOME"]
    sine = write_sine(os.path.join(work, "sine.wav"))
    preset, default = render_level(args, work, args.state), render_level(args, work)

    start_server(programs, env)
    display = start_display(programs)
    write_settings(home, open(args.state, "rb").read())
    programs.start("Standalone", [args.standalone], env=dict(env, DISPLAY=display))
    ports = wait_for_standalone_ports(programs, env)
    print("jack: the Standalone's ports " + ", ".join(f"{p} ({', '.join(sorted(c))})" for p, c in sorted(ports.items())))

    recording = play_and_record(programs, env, work)
    stop_everything(programs, env, home)
    compare_levels(recording, sine, preset, default)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("--standalone", "--renderer", "--plugin", "--state", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)
    enter_private_shm()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "home"))
    # Every JACK program of the check talks to this server alone and never starts one itself.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(HOME=os.path.join(work, "home"), JACK_DEFAULT_SERVER=f"kolvanetube-check-{os.getpid()}",
               JACK_NO_START_SERVER="1")
    shm_before = jack_shm_entries()
    programs = Programs(work, env)
    failed = None
    try:
        run_check(args, work, env, programs)
    except (CheckFailed, subprocess.CalledProcessError, OSError) as e:
        failed = str(e)
    finally:
        programs.stop_all()
        left = remove_shm_leftovers(shm_before)
    print(f"jack: removed what the server left in /dev/shm: {', '.join(left)}" if left else
          "jack: the server left nothing in /dev/shm")
    if failed:
        print(f"jack: FAILED: {failed} (logs in {work})")
        return 1
    print("jack: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
