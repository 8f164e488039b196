"""Every system call of a conversion made to fail in turn, as SQLite tests its I/O: strace's fault
injection (-e inject=CALL:error=ERR:when=N, and when=N+ for a fault that stays, as a full disk does)
at every N of a small run over an earlier run's outputs. Whatever fails, the run must end by itself
without a crash, say so with its exit status, and cost nothing that was on disk before: the
trajectory holds whole frames only, each the clean run's frame of its time; the structure file is
whole or absent; the earlier outputs are still there, in place or as backups, and a run that wrote
no whole frame leaves the folder exactly as it found it.

Run as a program, it prints the table of fault kinds, with how many runs each kind took and what
went wrong in them: BEADCAST=PATH BEADCAST_MAKE_SCENES=PATH python3 test_syscall_faults.py --table"""

import concurrent.futures
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from beadcast_e2e import BEADCAST, Case, environment, make_scenes, read_folder, run

STRACE = os.environ.get("BEADCAST_STRACE") or shutil.which("strace") or "strace"

# A small run: six frames of 20 beads, over the outputs of an earlier run of frames 3 to 5, whose
# structure file and trajectory both differ from this run's.
FRAMES = 6
BEADS = 20
EARLIER = (3, 5)
BASE = "out"
WORDS = ["-o", BASE, "-id", "1", "-b", "1", "-e", str(FRAMES), "-j", "1"]
OUTPUTS = (BASE + ".gro", BASE + ".xtc")
ENDS_WITHIN = 60

# The faults: the call, the error it returns, and whether it keeps failing from the N-th call on;
# then, for a fault that only a failed run meets (the putting back or removal of what it had
# begun), the fault that makes the run fail first, at each of its N; last, GMX_MAXBACKUP, where
# the run keeps no backup.
FAULTS = [
    ("write", "ENOSPC", False, None, None),
    ("write", "ENOSPC", True, None, None),
    ("write", "EIO", False, None, None),
    ("write", "EIO", True, None, None),
    ("read", "EIO", False, None, None),
    ("read", "EIO", True, None, None),
    ("close", "EIO", False, None, None),
    ("openat", "EACCES", False, None, None),
    ("openat", "EMFILE", False, None, None),
    ("openat", "EMFILE", True, None, None),
    # Whichever of them the C library makes.
    ("rename", "EIO", False, None, None),
    ("renameat", "EIO", False, None, None),
    ("renameat2", "EIO", False, None, None),
    # From the N-th on: the putting back of the earlier outputs fails too.
    ("renameat2", "EIO", True, None, None),
    ("rename", "EIO", True, ("renameat2", "EIO", False), None),
    ("lseek", "EIO", False, None, None),
    ("newfstatat", "EIO", False, None, None),
    ("getdents64", "EIO", False, None, None),
    # Room set aside beforehand is a hint: where the file system refuses it, the writes find theirs.
    ("fallocate", "ENOSPC", False, None, None),
    ("fallocate", "EOPNOTSUPP", False, None, None),
    ("ftruncate", "EIO", False, ("write", "ENOSPC", False), None),
    ("unlink", "EIO", False, ("write", "ENOSPC", False), None),
    ("unlinkat", "EIO", False, ("write", "ENOSPC", False), None),
    ("write", "ENOSPC", True, None, "-1"),
    ("rename", "EIO", False, None, "-1"),
    ("renameat2", "EIO", False, None, "-1"),
    ("renameat2", "EIO", True, None, "-1"),
    ("rename", "EIO", True, ("renameat2", "EIO", False), "-1"),
    ("unlink", "EIO", False, None, "-1"),
]
CALLS = sorted({row[0] for row in FAULTS})

# What can go wrong in one run, in the order of the table's columns.
CRASHED = "crashed"
HUNG = "hung"
ODD_STATUS = "odd status"
FALSE_SUCCESS = "false success"
CUT_XTC = "cut or foreign .xtc"
CUT_GRO = "cut or foreign .gro"
EMPTY = "empty output"
LOST = "earlier output lost, no frame"
REPLACED = "earlier output replaced"
CHANGED = "folder changed, no frame"
STRAY = "stray file"
# Not a fault: a run that cannot remove or put back a file says where it stays.
NAMED = "a file left where the message says"
KINDS_OF_FAULT = [CRASHED, HUNG, ODD_STATUS, FALSE_SUCCESS, CUT_XTC, CUT_GRO, EMPTY, LOST, REPLACED, CHANGED,
                  STRAY]


def with_step(frame, step):
    """An .xtc frame's bytes with another step: the header is magic, atom count, step, time."""
    return frame[:8] + struct.pack(">i", step) + frame[12:]


def backups_of(name):
    return re.compile(r"^#%s\.[0-9]+#$" % re.escape(name))


class Reference:
    """The run's scenes, the earlier run's outputs, and what a clean conversion writes: for each
    frame its structure file and its trajectory frame as a run that starts at it writes them."""

    def __init__(self, folder):
        self.scenes = os.path.join(folder, "scenes")
        os.mkdir(self.scenes)
        make_scenes(self.scenes, id=1, first=1, last=FRAMES, jump=1, beads=BEADS, decimals=3, seed=23)
        self.scene_files = read_folder(self.scenes)
        self.gro, self.frame = {}, {}
        for number in range(1, FRAMES + 1):
            outputs = self.convert(folder, "frame%d" % number, ["-b", str(number), "-e", str(number)])
            self.gro[number], self.frame[number] = outputs[OUTPUTS[0]], outputs[OUTPUTS[1]]
        self.earlier = self.convert(folder, "earlier", ["-b", str(EARLIER[0]), "-e", str(EARLIER[1])])
        clean = self.convert(folder, "clean", [])
        self.clean = {OUTPUTS[0]: self.gro[1],
                      OUTPUTS[1]: b"".join(with_step(self.frame[n], n - 1) for n in range(1, FRAMES + 1))}
        assert clean == self.clean, "a run's frames are not those of runs that start at each"

    def convert(self, folder, name, words):
        """The outputs of a clean run with these words in place of the run's own."""
        into = os.path.join(folder, name)
        shutil.copytree(self.scenes, into)
        words = WORDS + words
        out, status = run(words, into, timeout=ENDS_WITHIN)
        assert status == 0, out
        return {output: read_folder(into)[output][1] for output in OUTPUTS}

    def lay_out(self, folder):
        """A folder with the scenes and the earlier run's outputs."""
        shutil.copytree(self.scenes, folder)
        for name, content in self.earlier.items():
            with open(os.path.join(folder, name), "wb") as handle:
                handle.write(content)
        return read_folder(folder)

    def frames_of(self, trajectory):
        """The frame numbers of a trajectory made only of whole frames of a clean run, each with
        its place in the file as its step and in the order of the run; None for any other bytes."""
        numbers, at = [], 0
        while at < len(trajectory):
            if len(trajectory) < at + 16:
                return None
            number = struct.unpack(">f", trajectory[at + 12:at + 16])[0]
            if number not in self.frame or (numbers and number <= numbers[-1]):
                return None
            number = int(number)
            frame = with_step(self.frame[number], len(numbers))
            if trajectory[at:at + len(frame)] != frame:
                return None
            numbers.append(number)
            at += len(frame)
        return numbers

    def faults(self, before, after, status, out, errors, backups=True):
        """What went wrong in a run that found the folder `before` and left it `after`, having
        printed `out`; without backups, a run that wrote a frame may replace the earlier outputs."""
        found = set()
        if status is None:
            found.add(HUNG)
        elif status < 0 or errors:
            found.add(CRASHED)
        elif status not in (0, 1, 141):
            found.add(ODD_STATUS)
        gro, xtc = (after.get(name, (None, None))[1] for name in OUTPUTS)
        if status == 0 and (gro, xtc) != (self.clean[OUTPUTS[0]], self.clean[OUTPUTS[1]]):
            found.add(FALSE_SUCCESS)
        frames = None
        if xtc is not None and xtc != self.earlier[OUTPUTS[1]]:
            frames = self.frames_of(xtc)
            if frames is None:
                found.add(CUT_XTC)
        if gro is not None and gro != self.earlier[OUTPUTS[0]]:
            if not frames or gro != self.gro[frames[0]]:
                found.add(CUT_GRO)
        elif gro is not None and frames:
            found.add(CUT_GRO)  # the earlier structure beside new frames names other beads
        if any(after.get(name, (None, b"?"))[1] == b"" for name in OUTPUTS):
            found.add(EMPTY)
        named = set()
        for name in OUTPUTS:
            kept = [file for file, (_, content) in after.items()
                    if (file == name or backups_of(name).match(file)) and content == self.earlier[name]]
            told = [file for file, (_, content) in after.items() if content == self.earlier[name] and file in out]
            if told and not kept:
                named.add(NAMED)
            elif not kept and not (frames and not backups):
                found.add(REPLACED if frames else LOST)
        if not frames and after != before:
            changed = {name for name in set(before) | set(after) if before.get(name) != after.get(name)}
            if all(name in out for name in changed):
                named.add(NAMED)
            else:
                found.add(CHANGED)
        for name, (_, content) in after.items():
            if name in self.scene_files:
                if content != self.scene_files[name][1]:
                    found.add(STRAY)
            elif not (name in OUTPUTS or any(backups_of(output).match(name) for output in OUTPUTS)):
                if name in out:
                    named.add(NAMED)
                else:
                    found.add(STRAY)
        return found, named


def strace_words(log, injections=()):
    """strace logging the calls of CALLS and injecting each (call, error, from_then_on, N)."""
    words = [STRACE, "-qq", "-o", log, "-e", "trace=" + ",".join(CALLS)]
    for call, error, from_then_on, nth in injections:
        words += ["-e", "inject=%s:error=%s:when=%d%s" % (call, error, nth, "+" if from_then_on else "")]
    return words


def own_calls(trace):
    """For each call of CALLS, the numbers N (counting from 1, as strace's when= does) of the calls
    that the program makes itself: those of the dynamic loader, on the files of the libraries it
    loads before the program starts, are left out, since no output exists for them to cost."""
    loader_files = set()
    counts = {call: 0 for call in CALLS}
    own = {call: [] for call in CALLS}
    line = re.compile(r"^(\w+)\((.*)\)\s+= (-?\d+)")
    for text in trace.splitlines():
        match = line.match(text)
        if not match or match.group(1) not in counts:
            continue
        call, arguments, result = match.groups()
        counts[call] += 1
        if call == "openat" and re.search(r'"(/etc/ld\.so\.cache|[^"]*\.so(\.[0-9]+)*)"', arguments):
            loader_files.add(result)
            continue
        descriptor = arguments.split(",")[0].strip()
        if call in ("read", "close", "newfstatat") and descriptor in loader_files:
            if call == "close":
                loader_files.discard(descriptor)
            continue
        own[call].append(counts[call])
    return own


def variables(maxbackup):
    return environment(**({"GMX_MAXBACKUP": maxbackup} if maxbackup else {}))


def calls_of(reference, folder, injections, maxbackup):
    """own_calls of a run over the earlier outputs with these injections and GMX_MAXBACKUP."""
    where = tempfile.mkdtemp(dir=folder)
    reference.lay_out(os.path.join(where, "run"))
    log = os.path.join(where, "trace.log")
    subprocess.run(strace_words(log, injections) + [BEADCAST] + WORDS, cwd=os.path.join(where, "run"),
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=ENDS_WITHIN, env=variables(maxbackup))
    with open(log) as handle:
        own = own_calls(handle.read())
    shutil.rmtree(where)
    return own


def fault_runs(reference, folder):
    """Every run of the table as (row of FAULTS, injections)."""
    clean = {maxbackup: calls_of(reference, folder, (), maxbackup) for maxbackup in {row[4] for row in FAULTS}}
    runs = []
    for row in FAULTS:
        call, error, from_then_on, first, maxbackup = row
        if first is None:
            runs += [(row, ((call, error, from_then_on, nth),)) for nth in clean[maxbackup][call]]
            continue
        for at in clean[maxbackup][first[0]]:
            failing = (first + (at,),)
            runs += [(row, ((call, error, from_then_on, nth),) + failing)
                     for nth in calls_of(reference, folder, failing, maxbackup)[call]]
    return runs


def label_of(injections):
    return " and ".join("%s %s when=%d%s" % (call, error, nth, "+" if from_then_on else "")
                        for call, error, from_then_on, nth in injections)


def run_with_fault(reference, folder, fault):
    """One run with the fault's injections; returns the fault, whether each was made, what went
    wrong, what was left where the message says, and (status, output, standard error)."""
    row, injections = fault
    maxbackup = row[4]
    where = os.path.join(folder, re.sub(r"[^A-Za-z0-9=+]+", "-", label_of(injections) + " " + (maxbackup or "")))
    before = reference.lay_out(where)
    log = where + ".log"
    words = strace_words(log, injections) + [BEADCAST] + WORDS
    try:
        done = subprocess.run(words, cwd=where, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=ENDS_WITHIN, env=variables(maxbackup))
        status, errors, out = done.returncode, done.stderr.decode("latin-1"), done.stdout.decode("latin-1")
    except subprocess.TimeoutExpired:
        status, errors, out = None, "", ""
    with open(log) as handle:
        # The fault of the row; the one that makes the run fail first may come after it or never.
        injected = re.search(r"^%s\(.*\(INJECTED\)$" % injections[0][0], handle.read(), re.MULTILINE) is not None
    found, named = reference.faults(before, read_folder(where), status, out, errors, backups=not maxbackup)
    if not found:
        shutil.rmtree(where)
        os.remove(log)
    return fault, injected, found, named, (status, out, errors)


def run_table(folder, workers=None):
    """Runs the whole table; returns the reference and the result of each run_with_fault."""
    reference = Reference(folder)
    faults = fault_runs(reference, folder)
    workers = workers or min(8, os.cpu_count() or 1)
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        results = list(pool.map(lambda fault: run_with_fault(reference, folder, fault), faults))
    return reference, results


def table_text(results):
    """The table of fault kinds in Markdown: runs of each, and how many of them went wrong how."""
    kinds = KINDS_OF_FAULT + [NAMED]
    lines = ["| call | error | when | runs | runs with a fault | %s |" % " | ".join(kinds),
             "| --- | --- | --- | ---: | ---: |" + " ---: |" * len(kinds)]

    def row(label, chosen):
        counts = [sum(1 for found in chosen if kind in found) for kind in kinds]
        return "| %s | %d | %d | %s |" % (label, len(chosen), sum(1 for found in chosen if found - {NAMED}),
                                         " | ".join(str(count) for count in counts))

    for fault_row in FAULTS:
        call, error, from_then_on, first, maxbackup = fault_row
        when = "N+" if from_then_on else "N"
        if first:
            when += ", after %s %s N%s" % (first[0], first[1], "+" if first[2] else "")
        if maxbackup:
            when += ", GMX_MAXBACKUP=%s" % maxbackup
        chosen = [found | named for (r, _), _, found, named, _ in results if r == fault_row]
        lines.append(row("`%s` | %s | %s" % (call, error, when), chosen))
    lines.append(row("all | |", [found | named for _, _, found, named, _ in results]))
    return "\n".join(lines)


@unittest.skipIf(os.environ.get("BEADCAST_SANITIZED"),
                 "the sanitizers' runtime makes calls of its own (it probes memory with write and reads /proc) "
                 "that the faults would hit, and their leak checker cannot run under ptrace")
class SystemCallFaults(Case):
    """The whole table; each run that goes wrong is named with its call, error, N and output."""

    def test_no_fault_costs_an_earlier_output(self):
        reference, results = run_table(self.dir)
        self.assertTrue(results, "no call to make fail")
        made = {injections[0][0] for (_, injections), *_ in results}
        for call in ("write", "read", "openat", "close"):
            self.assertIn(call, made)
        self.assertTrue(made & {"rename", "renameat", "renameat2"}, made)
        self.assertTrue(made & {"unlink", "unlinkat"}, made)
        failures = []
        for (_, injections), injected, found, _, (status, out, errors) in results:
            label = label_of(injections)
            if not injected:
                failures.append("%s: the fault was never injected" % label)
            if found:
                failures.append("%s: %s (status %s)\n%s%s" % (label, ", ".join(sorted(found)), status,
                                                              out[-600:], errors[-600:]))
        self.assertFalse(failures, "\n\n".join(failures[:20]) + "\n\n" + table_text(results))


# The numbers of the calls that rename on this machine, as /proc/PID/syscall names the call a
# process is in.
RENAMES = {"x86_64": {"rename": 82, "renameat": 264, "renameat2": 316},
           "aarch64": {"renameat": 38, "renameat2": 276}}.get(os.uname().machine)
# How long the rename that puts the new structure file in place is held back, in microseconds: time
# enough to see the run wait there and to make a file under its name.
HELD_BACK = 2000000


def traced_child(tracer, seconds=30):
    """The process id of beadcast as strace (the process `tracer`) runs it: strace's first children
    may be the short ones with which it tries what the system's ptrace can do."""
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        with open("/proc/%d/task/%d/children" % (tracer.pid, tracer.pid)) as handle:
            children = handle.read().split()
        for child in children:
            try:
                with open("/proc/%s/cmdline" % child, "rb") as handle:
                    if handle.read().split(b"\0")[0] == os.fsencode(BEADCAST):
                        return int(child)
            except FileNotFoundError:
                pass
        time.sleep(0.005)
    raise AssertionError("strace started no beadcast within %d s" % seconds)


def wait_in_call(pid, call, seconds=30):
    """Waits until the process stands stopped at the entry of system call number `call` (state t
    in /proc, three times in a row), as while strace holds the call back."""
    start = time.monotonic()
    seen = 0
    while seen < 3:
        if time.monotonic() - start > seconds:
            raise AssertionError("the run did not wait in system call %d within %d s" % (call, seconds))
        with open("/proc/%d/stat" % pid) as stat:
            state = stat.read().rsplit(")", 1)[1].split()[0]
        with open("/proc/%d/syscall" % pid) as handle:
            number = handle.read().split()[0]
        seen = seen + 1 if state == "t" and number == str(call) else 0
        time.sleep(0.02)


@unittest.skipIf(os.environ.get("BEADCAST_SANITIZED"), "the sanitizers' leak checker cannot run under ptrace")
@unittest.skipIf(RENAMES is None, "the numbers of the renaming calls on this processor are not known here")
class FilesMadeMeanwhile(Case):
    """A file that another program makes under an output's name while the run puts its outputs in
    place, after the earlier ones are moved aside and before the new ones are renamed, is never
    replaced: not by the new output, nor by the earlier one put back. The run fails and says where
    the earlier output stays."""

    def setUp(self):
        super().setUp()
        self.reference = Reference(self.dir)

    def placing_of_the_structure(self, maxbackup, earlier):
        """The call that puts the new structure file in place, whichever of RENAMES the program
        makes, and its N among the calls of its name, as strace counts."""
        folder = self.path("traced")
        self.lay_out(folder, earlier)
        log = self.path("traced.log")
        subprocess.run([STRACE, "-qq", "-o", log, "-e", "trace=" + ",".join(RENAMES), BEADCAST] + WORDS, cwd=folder,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True, timeout=ENDS_WITHIN,
                       env=variables(maxbackup))
        shutil.rmtree(folder)
        with open(log) as handle:
            calls = handle.read()
        counts = {call: 0 for call in RENAMES}
        placing = re.compile(r'(\w+)\((?:AT_FDCWD, )?"\.out\.gro\.[^"]+", (?:AT_FDCWD, )?"out\.gro"[,)]')
        for line in calls.splitlines():
            call = line.split("(")[0]
            if call in counts:
                counts[call] += 1
                if placing.match(line):
                    return call, counts[call]
        raise AssertionError("no rename puts out.gro in place:\n" + calls)

    def lay_out(self, folder, earlier):
        if earlier:
            return self.reference.lay_out(folder)
        shutil.copytree(self.reference.scenes, folder)
        return read_folder(folder)

    def test_a_file_made_under_an_output_name_is_kept(self):
        meanwhile = ("file", b"made meanwhile\n")
        gro = OUTPUTS[0]
        cases = [
            # label, GMX_MAXBACKUP, earlier outputs there, what the run says after it cannot put the
            # new structure file in place (a regular expression; the group: where the earlier stays)
            ("an empty folder", None, False, r"; no output was changed\n"),
            ("over an earlier run, with backups", None, True,
             r"\nError: the earlier out\.gro could not be put back and stays as (#out\.gro\.1#)\n"),
            ("over an earlier run, without backups", "-1", True,
             r"\nError: the earlier out\.gro could not be put back and stays as (\.out\.gro\.[A-Za-z0-9]{6})\n"),
        ]
        for label, maxbackup, earlier, says in cases:
            with self.subTest(label):
                call, nth = self.placing_of_the_structure(maxbackup, earlier)
                folder = self.path(re.sub(r"\W+", "-", label))
                before = self.lay_out(folder, earlier)
                tracer = subprocess.Popen(
                    [STRACE, "-qq", "-o", "/dev/null", "-e", "trace=" + call,
                     "-e", "inject=%s:delay_enter=%d:when=%d" % (call, HELD_BACK, nth), BEADCAST] + WORDS,
                    cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    env=variables(maxbackup))
                self.addCleanup(tracer.kill)
                wait_in_call(traced_child(tracer), RENAMES[call])
                with open(os.path.join(folder, gro), "xb") as handle:
                    handle.write(meanwhile[1])
                out, errors = tracer.communicate(timeout=ENDS_WITHIN)
                out = out.decode("latin-1")
                self.assertEqual((tracer.returncode, errors), (1, b""), out[-600:])
                told = re.search(r"Error: cannot put the new out\.gro in place%s$" % says, out)
                self.assertTrue(told, out[-600:])
                # The earlier trajectory back in place, the earlier structure file where the run
                # says, and the one made meanwhile under its name.
                want = {name: entry for name, entry in before.items() if name != gro}
                if earlier:
                    want[told.group(1)] = before[gro]
                want[gro] = meanwhile
                self.assertEqual(read_folder(folder), want)

if __name__ == "__main__":
    if sys.argv[1:] == ["--table"]:
        with tempfile.TemporaryDirectory(prefix="beadcast-faults-") as scratch:
            _, results = run_table(scratch)
            print(table_text(results))
    else:
        unittest.main()
