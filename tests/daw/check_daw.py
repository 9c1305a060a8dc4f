"""The pedal used the way a user does, inside Ardour: each check drives headless Ardour
sessions (session.lua) on the freshly built VST3 and LV2 and measures what a user would
lose if the plug-in and the host talked past each other: sound, a saved project, timing,
automation, and a project whose stored plug-in state is damaged.

Sound, the saved project and the damaged states are measured on bounces (Ardour's
"Bounce with processing", offline, the reported latency taken off); timing and automation
on real-time playback recorded by a track of the session.

Run by scripts/check-daw.sh, which prepares Ardour's private home and plug-in paths:
    check_daw.py --build BUILD_DIR --work SCRATCH_DIR [--only TEXT]
Each check prints one line with what it measured; the run fails if any check fails."""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import time

import numpy as np

import daw_audio as audio
import daw_session as session

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 48000
FORMATS = ("VST3", "LV2")

# Every Ardour process gets this long (OSTREL_DAW_SECONDS); a session here takes a few
# seconds.
ARDOUR_SECONDS = int(os.environ.get("OSTREL_DAW_SECONDS", "90"))
# Which Ardour: ardour7 (Debian 12) or ardour8 (Debian 13), its programs named after it.
ARDOUR = os.environ.get("OSTREL_ARDOUR", "ardour7")

# How closely Ardour's output must follow the project's renderer on the same input: a
# bounce at fixed settings differs from it only in the pedal's hiss, some 85 dB below the
# output (both formats measure within 0.0001 dB, and 0.003 dB per band); the automation
# check's real-time recording, after a parameter step, more loosely.
SOUND_LEVEL_TOLERANCE_DB = 0.005
SOUND_SPECTRUM_TOLERANCE_DB = 0.05
AUTOMATION_LEVEL_TOLERANCE_DB = 0.1
# A bounce is compared from the end of the pedal's start-up fade: how it starts depends on
# the format, not on the pedal. To bounce, Ardour sets the track's block size; a VST3 takes
# a new block size only while inactive, so Ardour deactivates and reactivates it, and the
# pedal is prepared again and fades in as the renderer's does. An LV2 hears of block sizes
# through its options, if at all, and is not reactivated: it plays on, already faded in.
START_FADE_SECONDS = 0.06
# Ardour's output must be this far above silence, and the same session reopened must give
# its output again to within this residual: the pedal's own hiss differs from run to run,
# some 55 dB below the output with every parameter away from its default.
SILENCE_DB = -60.0
REOPEN_RESIDUAL_DB = -40.0
# The search range for alignment: well past the oversampling's delay.
MAX_LAG = 1000

# The settings the sound is checked at: the default, high drive with fourfold
# oversampling, and the high tube (Tube Type off).
SOUND_SETTINGS = {
    "default": {},
    "hot x4": {"drive": 18, "osEnable": 1, "osX4": 1},
    "high tube": {"tubeType": 0},
}
# Every parameter away from its default, for the saved project.
AWAY_FROM_DEFAULTS = {"gain": 12, "hp": 150, "tone": 0.7, "drive": 9, "out": -3, "temp": 55, "volt": 12,
                      "volt300": 0, "osEnable": 1, "instLine": 1, "boost": 1, "osX4": 1, "tubeType": 0}
# The mono track the sound is also checked on with strict I/O off, at the default settings.
LOOSE_MONO = "mono default strict-off"
OVERSAMPLING = {"x2": {"osEnable": 1}, "x4": {"osEnable": 1, "osX4": 1}}
# The automation lane: Drive steps from its default to this value partway through the
# real-time playback that is recorded.
AUTOMATED_DRIVE = 15
AUTOMATION_STEP_SECONDS = 2.0
AUTOMATION_SECONDS = 3.5
# The timing check plays the session in real time, switches Oversampling on on one track
# while it plays, and records from a moment after the switch.
SWITCH_SECONDS = 1.0
PUNCH_IN_SECONDS = 2.0
RECORD_SECONDS = 4.0
# A recording's first samples, before the aligned material, are left out of the measures.
SETTLE_SECONDS = 0.25


class CheckFailed(Exception):
    pass


class Parameter:
    def __init__(self, pid, name, low, high, default):
        self.id, self.name, self.low, self.high, self.default = pid, name, low, high, default

    def control_value(self, fmt, value):
        """The value Ardour's control takes: VST3 parameters are normalised, LV2 properties
        are in their own units."""
        return (value - self.low) / (self.high - self.low) if fmt == "VST3" else value


def to_lua(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return repr(float(value)) if isinstance(value, float) else str(value)
    if isinstance(value, str):
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    if isinstance(value, (list, tuple)):
        return "{" + ", ".join(to_lua(v) for v in value) + "}"
    return "{" + ", ".join(f"[{to_lua(k)}] = {to_lua(v)}" for k, v in value.items()) + "}"


class Stage:
    def __init__(self, build, work):
        self.build = build
        self.work = work
        # The bundles of the folders Ardour is pointed at (scripts/check-daw.sh): the build's,
        # or an installed copy.
        self.bundles = {"VST3": os.path.join(os.environ["VST3_PATH"], "KolvaneTube.vst3"),
                        "LV2": os.path.join(os.environ["LV2_PATH"], "KolvaneTube.lv2")}
        self.renderer = os.path.join(build, "tools", "render", "ostrel_render")
        self.passed, self.failed = [], []
        self.only = None
        self.jobs = 0
        self.parameters = self.read_parameters()

    # --- the tools ------------------------------------------------------------------

    def read_parameters(self):
        listing = subprocess.run([self.renderer, "--list-parameters", "--plugin", self.bundles["VST3"]],
                                 check=True, capture_output=True, text=True).stdout
        parameters = {}
        for line in listing.splitlines():
            m = re.match(r"^(\S+)\s+(.+?)\s+(-?[\d.]+) to (-?[\d.]+)\s+\(now (-?[\d.]+)\)$", line)
            if m:
                parameters[m[1]] = Parameter(m[1], m[2], float(m[3]), float(m[4]), float(m[5]))
            m = re.match(r"^(\S+)\s+(.+?)\s+switch 0/1\s+\(now (On|Off)\)$", line)
            if m and not m[1].isdigit():  # the framework's own bypass has a number for its id
                parameters[m[1]] = Parameter(m[1], m[2], 0.0, 1.0, 1.0 if m[3] == "On" else 0.0)
        if len(parameters) != 13:  # the pedal's thirteen, however the listing changes
            raise SystemExit(f"daw: the renderer lists {len(parameters)} parameters, not 13:\n{listing}")
        return parameters

    def render(self, source, output, settings):
        """The project's own renderer on the same input and settings, its latency taken off
        so it lines up with a host that compensates it."""
        command = [self.renderer, source, "-o", output, "-q", "--compensate-latency", "--plugin", self.bundles["VST3"]]
        for key, value in settings.items():
            command += ["--set", f"{key}={value}"]
        subprocess.run(command, check=True)
        return audio.read_wav(output)[0]

    def controls(self, fmt, settings):
        return [[self.parameters[k].name, self.parameters[k].control_value(fmt, v)] for k, v in settings.items()]

    def ardour(self, job, what):
        """Runs one Ardour process on the job; returns its '@' lines as lists of fields."""
        self.jobs += 1
        path = os.path.join(self.work, f"job-{self.jobs}.lua")
        with open(path, "w") as f:
            f.write("job = " + to_lua(job) + "\n")
        log_path = os.path.join(self.work, f"job-{self.jobs}.log")
        command = ["timeout", "--kill-after=10", str(ARDOUR_SECONDS), f"{ARDOUR}-lua", os.path.join(HERE, "session.lua"), path]
        started = time.monotonic()
        with open(log_path, "w") as log:
            rc = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL).returncode
        text = open(log_path, errors="replace").read()
        if rc in (124, 137):
            raise CheckFailed(f"Ardour did not finish {what} within {ARDOUR_SECONDS} s (killed; log {log_path})")
        if rc != 0:
            last = " | ".join([l for l in text.splitlines() if l.strip()][-3:])
            how = f"died of signal {-rc if rc < 0 else rc - 128}" if rc < 0 or rc > 128 else f"exited with {rc}"
            raise CheckFailed(f"Ardour {how} {what} ({last + '; ' if last else ''}log {log_path})")
        lines = [l[1:].split("\t") for l in text.splitlines() if l.startswith("@")]
        if ["closed"] not in lines:
            raise CheckFailed(f"Ardour stopped before closing the session {what} (log {log_path})")
        return lines, time.monotonic() - started

    # --- sessions -------------------------------------------------------------------

    def prepare_inputs(self):
        """The generated guitar-like signal: the renderer's built-in demo (mono), and a
        stereo version whose right channel is the phrase later and softer, so the two
        channels differ."""
        self.dry_mono = os.path.join(self.work, "dry-mono.wav")
        subprocess.run([self.renderer, "-q", "-o", os.path.join(self.work, "demo.wav"), "--dry-output", self.dry_mono,
                        "--plugin", self.bundles["VST3"]], check=True)
        mono, _ = audio.read_wav(self.dry_mono)
        right = np.zeros_like(mono[:, 0])
        delay = int(0.3 * RATE)
        right[delay:] = 0.7 * mono[:-delay, 0]
        self.dry_stereo = os.path.join(self.work, "dry-stereo.wav")
        audio.write_wav(self.dry_stereo, np.column_stack([mono[:, 0], right]), RATE)
        self.inputs = {1: (self.dry_mono, mono), 2: (self.dry_stereo, audio.read_wav(self.dry_stereo)[0])}

    def make_base_session(self):
        """One session with every track the checks use, each with the signal on it."""
        tracks = []
        for fmt in FORMATS:
            for name in SOUND_SETTINGS:
                tracks += [(f"{fmt} mono {name}", 1), (f"{fmt} stereo {name}", 2)]
            tracks += [(f"{fmt} {t}", 2) for t in ("saved", "defaults", "automation", "x2", "x4", "switched")]
            tracks += [(f"{fmt} saved mono", 1), (f"{fmt} {LOOSE_MONO}", 1)]
        tracks += [("dry", 2)]
        self.base = os.path.join(self.work, "base")
        self.ardour({"session": self.base, "name": "base", "rate": RATE, "save": True,
                     "create": [{"name": n, "inputs": c} for n, c in tracks]}, "creating the session")
        session.add_regions(self.base, {n: self.inputs[c][0] for n, c in tracks})

    def copy_of(self, base, name):
        """A copy of a session under a new name, as Ardour's "Save As" would make it."""
        target = os.path.join(self.work, name)
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(base, target)
        old = os.path.basename(base)
        os.rename(os.path.join(target, old + ".ardour"), os.path.join(target, name + ".ardour"))
        os.rename(os.path.join(target, "interchange", old), os.path.join(target, "interchange", name))
        return target

    def job(self, directory, **steps):
        return dict(steps, session=directory, name=os.path.basename(directory))

    @staticmethod
    def bounced(lines):
        """{track: samples} of the bounce lines."""
        result = {}
        for fields in lines:
            if fields[0] == "bounced":
                result[fields[1]] = np.column_stack([audio.read_wav(p)[0][:, 0] for p in fields[2].split("|")])
        return result

    # --- checking -------------------------------------------------------------------

    def check(self, title, run):
        if self.only and self.only not in title:
            return
        try:
            line = run()
            self.passed.append(title)
            print(f"daw: {title}: {line}", flush=True)
        except CheckFailed as e:
            self.failed.append(title)
            print(f"daw: {title}: FAILED: {e}", flush=True)

    def plugins_seen(self):
        lines, _ = self.ardour(self.job(self.copy_of(self.base, "listing"), list_plugins=True), "listing plug-ins")
        seen = [(f[1], f[2]) for f in lines if f[0] == "plugin"]
        vst3 = [p for t, p in seen if t == "VST3"]
        lv2 = [t for t, _ in seen if t == "LV2"]
        scan_log = open(os.path.join(os.environ["XDG_CONFIG_HOME"], ARDOUR, "plugin_metadata", "scan_log")).read()
        lv2_bundles = sorted(set(re.findall(r"Bundle: file://([^&]*KolvaneTube[^&/]*\.lv2)/", scan_log)))
        expected_vst3 = os.path.realpath(self.bundles["VST3"])
        if len(vst3) != 1 or not os.path.realpath(vst3[0]).startswith(expected_vst3 + os.sep):
            raise CheckFailed(f"Ardour sees VST3 KolvaneTube at {vst3 or 'nowhere'}, wanted only {expected_vst3}")
        if len(lv2) != 1 or [os.path.realpath(b) for b in lv2_bundles] != [os.path.realpath(self.bundles["LV2"])]:
            raise CheckFailed(f"Ardour sees {len(lv2)} LV2 KolvaneTube from {lv2_bundles}, wanted only {self.bundles['LV2']}")
        return f"one VST3 ({vst3[0]}) and one LV2 ({lv2_bundles[0]}), nothing installed on the machine"

    def sound(self):
        """Every sound track through the pedal in one session per format, bounced. The tracks
        keep strict I/O, Ardour's default for a new track, under which Ardour runs the pedal
        on a mono track with one input and one output; one more mono track has strict I/O off,
        where Ardour takes both of the pedal's outputs."""
        references = {}
        for name, settings in SOUND_SETTINGS.items():
            for channels in (1, 2):
                out = os.path.join(self.work, f"renderer-{name.replace(' ', '-')}-{channels}.wav")
                references[(name, channels)] = self.render(self.inputs[channels][0], out, settings)
        for fmt in FORMATS:
            directory = self.copy_of(self.base, f"sound-{fmt}")
            failure = None
            insert = []
            tracks = []
            for name, settings in SOUND_SETTINGS.items():
                for layout in ("mono", "stereo"):
                    track = f"{fmt} {layout} {name}"
                    tracks.append((track, name, layout, True))
                    insert.append({"track": track, "format": fmt, "settings": self.controls(fmt, settings)})
            tracks.append((f"{fmt} {LOOSE_MONO}", "default", "mono", False))
            insert.append({"track": tracks[-1][0], "format": fmt, "strict_io": False})
            try:
                lines, _ = self.ardour(self.job(directory, insert=insert,
                                                bounce=[{"track": i["track"], "name": i["track"].replace(" ", "-")} for i in insert]),
                                       f"rendering the {fmt} sound session")
                outputs = self.bounced(lines)
                streams = {f[1]: (int(f[2]), int(f[3])) for f in lines if f[0] == "inserted"}
            except CheckFailed as e:
                outputs, streams, failure = {}, {}, e
            for track, name, layout, strict in tracks:
                channels = 1 if layout == "mono" else 2
                reference = references[(name, channels)]
                title = f"{fmt} sound, {layout} track{'' if strict else ' with strict I/O off'}, {name}"
                self.check(title, lambda t=track, r=reference, c=channels, s=strict, f=failure:
                           self.compare_sound(outputs.get(t), r, c, f, streams.get(t), s))

    def compare_sound(self, got, reference, channels, failure=None, streams=None, strict=True):
        if got is None:
            raise failure or CheckFailed("Ardour bounced nothing")
        # Strict I/O gives the pedal as many outputs as the track has channels; a track that
        # got other streams would not check what Ardour's default does.
        if strict and streams != (channels, channels):
            raise CheckFailed(f"Ardour runs the pedal with {streams} (inputs, outputs), not strict I/O's "
                              f"{(channels, channels)}")
        got = got[:, :channels]
        if not np.all(np.isfinite(got)):
            raise CheckFailed(f"{int(np.sum(~np.isfinite(got)))} samples are not finite")
        parts = []
        worst_level = worst_spectrum = 0.0
        start, n = int(START_FADE_SECONDS * RATE), min(len(got), len(reference))
        for c in range(channels):
            level, expected = audio.rms_db(got[start:n, c]), audio.rms_db(reference[start:n, c])
            if level < SILENCE_DB:
                raise CheckFailed(f"channel {c + 1} is silent (RMS {level:.1f} dBFS, renderer {expected:.2f})")
            worst_level = max(worst_level, abs(level - expected))
            worst_spectrum = max(worst_spectrum,
                                 audio.spectrum_difference(got[start:n, c], reference[start:n, c], RATE))
            parts.append(f"{level:.2f} dBFS (renderer {expected:.2f})")
        lag = audio.best_lag(got[:, 0], reference[:, 0], MAX_LAG)
        line = (f"RMS from {START_FADE_SECONDS * 1000:.0f} ms {', '.join(parts)}, level within {worst_level:.4f} dB, "
                f"third-octave bands within {worst_spectrum:.3f} dB, aligned with the renderer at lag {lag}"
                + (f"; Ardour runs it {streams[0]} in, {streams[1]} out" if streams else ""))
        if worst_level > SOUND_LEVEL_TOLERANCE_DB or worst_spectrum > SOUND_SPECTRUM_TOLERANCE_DB or lag != 0:
            raise CheckFailed(line)
        return line

    def saved_project(self, fmt):
        """The pedal away from its defaults on a stereo and a mono track, saved, and the
        project reopened in a new Ardour: the same values and the same sound."""
        tracks = {"stereo": f"{fmt} saved", "mono": f"{fmt} saved mono"}
        settings = self.controls(fmt, AWAY_FROM_DEFAULTS)
        directory = self.copy_of(self.base, f"saved-{fmt}")
        lines, _ = self.ardour(self.job(directory, insert=[{"track": t, "format": fmt, "settings": settings}
                                                          for t in tracks.values()],
                                        bounce=[{"track": t, "name": f"before-{k}"} for k, t in tracks.items()],
                                        save=True),
                               "setting up and saving the project")
        before = self.bounced(lines)
        stored = {t: session.state_values(session.read_state(directory, t)) for t in tracks.values()}
        lines, _ = self.ardour(self.job(directory, bounce=[{"track": t, "name": f"after-{k}"} for k, t in tracks.items()],
                                        save=True),
                               "reopening the saved project")
        after = self.bounced(lines)
        parts, wrong = [], []
        for layout, track in tracks.items():
            read_back = session.state_values(session.read_state(directory, track))
            off = [f"{k} {read_back.get(k) if read_back else None} (set {v})" for k, v in AWAY_FROM_DEFAULTS.items()
                   if read_back is None or abs(read_back.get(k, float("nan")) - v) > 1e-4]
            wrong += [f"{layout}: {w}" for w in off]
            if stored[track] != read_back:
                wrong.append(f"{layout}: the state saved before differs from the one after reopening")
            was, now = before[track], after[track]
            if min(audio.rms_db(was), audio.rms_db(now)) < SILENCE_DB:
                wrong.append(f"{layout}: silent")
            residual = audio.rms_db(now - was) - audio.rms_db(was)
            if residual > REOPEN_RESIDUAL_DB:
                wrong.append(f"{layout}: the sound changed")
            parts.append(f"{layout} track {len(AWAY_FROM_DEFAULTS) - len(off)} of {len(AWAY_FROM_DEFAULTS)} "
                         f"parameters read back, RMS {audio.rms_db(now):.2f} vs {audio.rms_db(was):.2f} dBFS, "
                         f"difference {-residual:.1f} dB below the output")
        line = "after vs before reopening in a new Ardour: " + "; ".join(parts)
        if wrong:
            raise CheckFailed(line + f"; wrong: {', '.join(wrong)}")
        return line

    def record(self, fmt, directory, tracks, what, **record):
        """Plays the session in real time and records the first output of each of the
        tracks (the dry one last); returns the take (samples x tracks), the session
        position of its first sample, and the job's other '@' lines."""
        lines, _ = self.ardour(self.job(directory, insert=[{"track": t, "format": fmt, "settings": self.controls(fmt, s)}
                                                          for t, s in tracks.items() if s is not None],
                                        **record), what)
        recorded = next(f for f in lines if f[0] == "recorded")
        take = np.column_stack([audio.read_wav(p)[0][:, 0] for p in recorded[2].split("|")])
        return take, int(recorded[1]), lines

    def timing(self, fmt):
        """Real-time playback, recorded by a track fed by the processed tracks and the dry
        one: Ardour must line them up by the latency the pedal reports, also after the
        pedal's latency changed while the session played."""
        tracks = {f"{fmt} x2": OVERSAMPLING["x2"], f"{fmt} x4": OVERSAMPLING["x4"], f"{fmt} switched": {}, "dry": None}
        osc = self.parameters["osEnable"]
        take, position, lines = self.record(fmt, self.copy_of(self.base, f"timing-{fmt}"), tracks, "playing in real time",
                                     record={"inputs": list(tracks), "seconds": RECORD_SECONDS, "punch_in": PUNCH_IN_SECONDS,
                                             "switch": {"at": SWITCH_SECONDS, "track": f"{fmt} switched",
                                                        "label": osc.name, "value": osc.control_value(fmt, 1)}})
        latency = {f[1]: int(f[2]) for f in lines if f[0] == "latency"}
        begin = int(SETTLE_SECONDS * RATE)
        dry = take[begin:, -1]
        results = []
        # Less the pedal's own delay of the guitar through its filters on the same stretch of
        # the phrase, as the renderer shows it without oversampling (so with no latency to
        # compensate, whatever the plug-in reports).
        own = self.pedal_lag(position + begin, len(dry))
        for i, track in enumerate(list(tracks)[:-1]):
            off = audio.best_lag(take[begin:, i], dry, MAX_LAG) - own
            results.append((track.split(" ", 1)[1], off, latency.get(track)))
        line = "; ".join(f"{name}: {off:+d} samples off the dry track (latency {lat})" for name, off, lat in results)
        line += f" (switched on at {SWITCH_SECONDS:.1f} s while playing, recorded from {PUNCH_IN_SECONDS:.1f} s)"
        if any(off != 0 for _, off, _ in results):
            raise CheckFailed(line)
        return line

    def pedal_lag(self, start, length):
        out = os.path.join(self.work, "renderer-lag.wav")
        processed = self.render(self.dry_stereo, out, {})[start:start + length, 0]
        return audio.best_lag(processed, self.inputs[2][1][start:start + length, 0], MAX_LAG)

    def automation(self, fmt):
        """A Drive lane with a step, played in real time and recorded: the output must
        follow the pedal at the default Drive up to the step and at the new Drive after it."""
        track = f"{fmt} automation"
        drive = self.parameters["drive"]
        step = int(AUTOMATION_STEP_SECONDS * RATE)
        low, high = drive.control_value(fmt, drive.default), drive.control_value(fmt, AUTOMATED_DRIVE)
        take, position, _ = self.record(fmt, self.copy_of(self.base, f"automation-{fmt}"), {track: {}, "dry": None},
                                        "playing the automation",
                                        automation={"track": track, "label": drive.name,
                                                    "points": [[0, low], [step, high]]},
                                        record={"inputs": [track, "dry"], "seconds": AUTOMATION_SECONDS})
        # Where the take sits on the timeline, from its dry channel against the input.
        dry_input = self.inputs[2][1][:, 0]
        n = len(take) - 2 * MAX_LAG
        offset = position + audio.best_lag(dry_input[position:position + n + MAX_LAG], take[:n, 1], MAX_LAG)
        steady = self.render(self.dry_stereo, os.path.join(self.work, "renderer-drive-default.wav"), {})[:, 0]
        driven = self.render(self.dry_stereo, os.path.join(self.work, "renderer-drive-automated.wav"),
                             {"drive": AUTOMATED_DRIVE})[:, 0]
        got = take[:n, 0]
        steady, driven = steady[offset:offset + n], driven[offset:offset + n]
        # The first 10 ms window where the output departs from the pedal at the default
        # Drive by more than a tenth of its level: the step's own, not one before.
        window = RATE // 100
        usable = (n // window) * window
        diff = np.sqrt(np.mean((got[:usable] - steady[:usable]).reshape(-1, window) ** 2, axis=1))
        departed = np.nonzero(diff > 0.1 * np.sqrt(np.mean(steady ** 2)))[0]
        settle = int(SETTLE_SECONDS * RATE) // window
        departed = departed[departed >= settle]
        first = (offset + departed[0] * window) / RATE if len(departed) else float("nan")
        before = slice(settle, (step - offset) // window)
        largest_before = 20 * np.log10(np.max(diff[before]) / np.sqrt(np.mean(steady ** 2)))
        after = slice(step - offset + RATE // 2, n)
        gap_after = audio.rms_db(got[after]) - audio.rms_db(driven[after])
        departs = f"departs from Drive {drive.default:g} held at {first:.2f} s" if len(departed) else \
            f"never departs from Drive {drive.default:g} held"
        line = (f"output {departs} (step at {AUTOMATION_STEP_SECONDS:.2f} s; "
                f"before it, at most {largest_before:.1f} dB from it); "
                f"from 0.5 s after the step, level {gap_after:+.2f} dB from Drive {AUTOMATED_DRIVE} held")
        if not abs(first - AUTOMATION_STEP_SECONDS) <= window / RATE or abs(gap_after) > AUTOMATION_LEVEL_TOLERANCE_DB:
            raise CheckFailed(line)
        return line

    def damaged_state(self, fmt):
        """The default pedal's stored state replaced by a damaged form of a non-default one:
        the project must open, the pedal keep its defaults, Ardour neither crash nor hang."""
        saved = self.copy_of(self.base, f"damaged-{fmt}")
        self.ardour(self.job(saved, insert=[{"track": f"{fmt} saved", "format": fmt,
                                             "settings": self.controls(fmt, AWAY_FROM_DEFAULTS)},
                                            {"track": f"{fmt} defaults", "format": fmt}], save=True),
                    "saving a project to damage")
        good = session.read_state(saved, f"{fmt} saved")
        rng = random.Random(22)
        damaged = {"truncated": good[: len(good) // 2], "wrong magic": b"VC3!" + good[4:],
                   "random bytes": bytes(rng.randrange(256) for _ in range(len(good)))}
        defaults = {p.id: p.default for p in self.parameters.values()}
        results, failures = [], []
        for kind, blob in damaged.items():
            directory = self.copy_of(saved, f"damaged-{fmt}-{kind.replace(' ', '-')}")
            session.replace_state(directory, f"{fmt} defaults", blob)
            try:
                _, seconds = self.ardour(self.job(directory, save=True), f"opening the project with a {kind} state")
            except CheckFailed as e:
                failures.append(str(e))
                continue
            values = session.state_values(session.read_state(directory, f"{fmt} defaults"))
            changed = [k for k, v in defaults.items() if values is None or abs(values.get(k, float("nan")) - v) > 1e-6]
            if changed:
                failures.append(f"{kind}: the pedal left its defaults: {', '.join(changed)}")
            else:
                results.append(f"{kind} {seconds:.1f} s")
        if failures:
            raise CheckFailed("; ".join(failures))
        return "opened, defaults kept, no crash or hang: " + ", ".join(results)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--only", help="run the checks whose title contains this text")
    args = parser.parse_args()
    stage = Stage(os.path.abspath(args.build), os.path.abspath(args.work))
    stage.only = args.only
    stage.prepare_inputs()
    try:
        stage.make_base_session()
    except CheckFailed as e:
        print(f"daw: making the session: FAILED: {e}")
        print("daw: 0 passed, 1 failed")
        return 1
    stage.check("plug-ins Ardour sees", stage.plugins_seen)
    if not stage.only or "sound" in stage.only:
        stage.sound()
    for fmt in FORMATS:
        stage.check(f"{fmt} saved project", lambda f=fmt: stage.saved_project(f))
        stage.check(f"{fmt} timing with oversampling", lambda f=fmt: stage.timing(f))
        stage.check(f"{fmt} automation", lambda f=fmt: stage.automation(f))
        stage.check(f"{fmt} damaged stored state", lambda f=fmt: stage.damaged_state(f))
    print(f"daw: {len(stage.passed)} passed, {len(stage.failed)} failed")
    return 1 if stage.failed else 0


if __name__ == "__main__":
    sys.exit(main())
