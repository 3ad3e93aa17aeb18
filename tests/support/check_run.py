#!/usr/bin/env python3
"""Runs one MPI job of a factory program and checks its standard output line by line.

usage: check_run.py --launcher L --np N [checks] -- program [args]

Every process must exit 0, and the frame's lines must stand as the runtime
prints them: one provided line and one banner per process (or, with
--no-banner, none), exactly one timing line, from rank 0, and the shutdown
lines once per process in their order. Further checks are chosen by options.
A line that no check expects fails the run. A job that outlives --timeout is
stopped, and what it printed so far is shown.

With --ring SECONDS the program is the token-ring test, which never ends: the
job runs that long and is then stopped as Ctrl-C on the launcher stops it;
each process must have printed "Rank r, size N " and then only its rank, a
few times at least, and no process of the job may be left running.
"""
import argparse
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The rank prefix of each launcher: Open MPI's --tag-output "[job,rank]<stdout>:"
# and MPICH's -prepend-rank "[rank] " (which marks no stream).
TAGS = (re.compile(r"^\[\d+,(?P<rank>\d+)\]<(?P<stream>stdout|stderr)>:(?P<line>.*)$"),
        re.compile(r"^\[(?P<rank>\d+)\] (?P<line>.*)$"))


def parse(output):
    """Lines per rank, in the order each process printed them."""
    per_rank = {}
    for raw in output.splitlines():
        m = next((m for m in (t.match(raw) for t in TAGS) if m), None)
        if m and m.groupdict().get("stream", "stdout") == "stdout":
            per_rank.setdefault(int(m.group("rank")), []).append(m.group("line"))
    return per_rank


class Checker:
    def __init__(self):
        self.errors = []

    def expect(self, ok, message):
        if not ok:
            self.errors.append(message)
        return ok


def index_of(lines, text):
    return lines.index(text) if text in lines else -1


def check_frame(c, per_rank, np, args):
    c.expect(sorted(per_rank) == list(range(np)), f"ranks that printed: {sorted(per_rank)}")
    timing = [(r, l) for r, ls in per_rank.items() for l in ls if l.endswith(" time_taken")]
    c.expect(len(timing) == 1 and timing[0][0] == 0, f"timing lines: {timing}")
    if timing:
        c.expect(re.fullmatch(rf"{np} \d+\.\d{{6}} time_taken", timing[0][1]) is not None,
                 f"timing line {timing[0][1]!r}")
    for rank in range(np):
        lines = per_rank.get(rank, [])
        provided = [l for l in lines if l.startswith("provided ")]
        c.expect(len(provided) == 1 and re.fullmatch(r"provided \d 0 1 2 3 ", provided[0]),
                 f"rank {rank}: provided lines {provided}")
        if args.banner is not None:
            c.expect(lines.count(args.banner) == 1, f"rank {rank}: banner count")
            c.expect(len(lines) > 1 and lines[1] == args.banner,
                     f"rank {rank}: banner not right after the provided line")
        names = ["Sending done message", "Waiting for join", "Got kill signal", "Done finalize"]
        if args.joined:
            names.append("Joined")
        at = {}
        for name in names:
            text = f"{name} {rank} "
            count = lines.count(text)
            c.expect(count == 1, f"rank {rank}: {text!r} printed {count} times")
            for other in range(np):
                if other != rank:
                    c.expect(f"{name} {other} " not in lines,
                             f"rank {rank} printed {name} for rank {other}")
            at[name] = index_of(lines, text)
        order = [("Sending done message", "Waiting for join"),
                 ("Sending done message", "Got kill signal"),
                 ("Waiting for join", "Done finalize"),
                 ("Got kill signal", "Done finalize")]
        if args.joined:
            order += [("Got kill signal", "Joined"), ("Waiting for join", "Joined"),
                      ("Joined", "Done finalize")]
        for first, second in order:
            c.expect(at[first] < at[second], f"rank {rank}: {first!r} not before {second!r}")
        c.expect(bool(lines) and lines[-1].strip() == f"Done finalize {rank}",
                 f"rank {rank}: last line {lines[-1:]!r}")
        if rank == 0 and timing:
            c.expect(lines.index(timing[0][1]) < at["Sending done message"],
                     "timing line not before rank 0's Sending done message")


def check_finish(c, per_rank, np):
    for rank in range(np):
        lines = per_rank.get(rank, [])
        text = f"Finish p: {rank}  numprocs {np} "
        where = [i for i, l in enumerate(lines) if l.strip() == text.strip()]
        if not c.expect(len(where) == 1, f"rank {rank}: closing line printed {len(where)} times"):
            continue
        i = where[0]
        # The closing line ends in a blank after its line feed, so the next
        # line of the process starts with that blank.
        c.expect(lines[i] == text, f"rank {rank}: closing line {lines[i]!r}")
        c.expect(i + 1 < len(lines) and lines[i + 1].startswith(" "),
                 f"rank {rank}: line after the closing line lacks the leading blank")
        c.expect(any(l.strip() == f"Sending done message {rank}" for l in lines[i + 1:]),
                 f"rank {rank}: closing line not before shutdown")


def check_known_lines(c, per_rank, np, args):
    """Every line of every process is one that some check expects."""
    for rank, lines in per_rank.items():
        known = [re.escape(f"{name} {rank} ") for name in
                 ("Sending done message", "Waiting for join", "Got kill signal", "Done finalize")]
        known += [r"provided \d 0 1 2 3 ", rf"{np} \d+\.\d{{6}} time_taken"]
        if args.banner is not None:
            known.append(re.escape(args.banner))
        if args.joined:
            known.append(re.escape(f"Joined {rank} "))
        if args.finish:
            known.append(re.escape(f"Finish p: {rank}  numprocs {np} "))
        known += args.once_per_rank
        for line in lines:
            c.expect(any(re.fullmatch(k, line) for k in known),
                     f"rank {rank}: unexpected line {line!r}")


def run_job(command, timeout):
    """Runs the job; returns (exit status or None on a timeout, output so far)."""
    job = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                           stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        out, _ = job.communicate(timeout=timeout)
        return job.returncode, out
    except subprocess.TimeoutExpired:
        # Stop the launcher and every process it started, then keep what came.
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(job.pid, sig)
            except ProcessLookupError:
                break
            try:
                out, _ = job.communicate(timeout=5)
                return None, out
            except subprocess.TimeoutExpired:
                continue
        out, _ = job.communicate()
        return None, out


def session_processes(sid):
    """Pids of the live processes in session sid (zombies aside)."""
    found = []
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue  # gone meanwhile
        if fields[0] != "Z" and int(fields[3]) == sid:
            found.append(int(stat.split("/")[2]))
    return found


def read_lines(path):
    """The whole lines of a file; a last line cut off by the stop is dropped."""
    with open(path, errors="replace") as f:
        text = f.read()
    return text.split("\n")[:-1]


def run_stopped(launcher, np, command, seconds, grace=30):
    """Runs a job that never ends for `seconds`, then stops it as a user's
    Ctrl-C would: SIGINT to the launcher alone (the processes of an Open MPI
    job sit in process groups of their own).

    Returns (stdout lines per rank, stderr lines per rank, launcher output,
    problems). Each process's output goes to a file of its own: Open MPI's
    tagged output drops lines when processes print floods of short lines.
    """
    problems = []
    out_dir = tempfile.mkdtemp(prefix="stopped-job-")
    with tempfile.TemporaryFile(mode="w+", errors="replace") as log:
        job = subprocess.Popen([launcher, "-n", str(np), "--output-filename", out_dir + ":nocopy",
                                *command], stdout=log, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            job.wait(timeout=seconds)
            problems.append(f"the job ended by itself with status {job.returncode}")
        except subprocess.TimeoutExpired:
            job.send_signal(signal.SIGINT)
            try:
                job.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                problems.append(f"the launcher still ran {grace} s after SIGINT")
        # The launcher is gone (or refused to go); wait for its processes.
        deadline = time.monotonic() + (5 if job.returncode is not None else 0)
        while session_processes(job.pid) and time.monotonic() < deadline:
            time.sleep(0.1)
        left = session_processes(job.pid)
        if left:
            problems.append(f"processes of the job left running: {left}")
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        job.wait()
        log.seek(0)
        launcher_output = log.read()
    stdout, stderr = {}, {}
    for path in glob.glob(os.path.join(out_dir, "*", "rank.*", "std*")):
        rank = int(os.path.basename(os.path.dirname(path)).split(".")[1])
        into = stdout if path.endswith("stdout") else stderr
        into[rank] = read_lines(path)
    shutil.rmtree(out_dir, ignore_errors=True)
    return stdout, stderr, launcher_output, problems


def check_ring(c, stdout, stderr, np, min_turns=3):
    c.expect(sorted(stdout) == list(range(np)), f"ranks that printed: {sorted(stdout)}")
    for rank in range(np):
        lines = stdout.get(rank, [])
        c.expect(lines[:1] == [f"Rank {rank}, size {np} "], f"rank {rank}: first line {lines[:1]}")
        c.expect("JOINED!!" not in lines, f"rank {rank}: printed JOINED!!")
        bad = [l for l in lines[1:] if l != str(rank)]
        c.expect(not bad, f"rank {rank}: lines other than its rank: {bad[:5]}")
        turns = len(lines) - 1
        c.expect(turns >= min_turns, f"rank {rank}: {turns} turns, fewer than {min_turns}")
        c.expect(not stderr.get(rank), f"rank {rank}: standard error {stderr.get(rank, [])[:5]}")


def ring_main(args, command):
    stdout, stderr, launcher_output, problems = run_stopped(args.launcher, args.np, command,
                                                            args.ring)
    c = Checker()
    c.errors += problems
    check_ring(c, stdout, stderr, args.np)
    if c.errors:
        print(launcher_output[-5000:])
        for rank in sorted(stdout):
            print(f"rank {rank}: {len(stdout[rank])} lines, first {stdout[rank][:3]}")
        print("\n".join("CHECK FAILED: " + e for e in c.errors))
        return 1
    turns = [len(stdout[r]) - 1 for r in range(args.np)]
    print(f"{args.np} processes: stopped after {args.ring:g} s, every check held; turns {turns}")
    return 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--launcher", required=True)
    p.add_argument("--np", type=int, required=True)
    p.add_argument("--timeout", type=float, default=120)
    banner = p.add_mutually_exclusive_group(required=True)
    banner.add_argument("--banner", help="the protocol's banner line")
    banner.add_argument("--no-banner", action="store_true", help="the protocol prints none")
    p.add_argument("--joined", action="store_true", help="expect 'Joined %%d' lines")
    p.add_argument("--finish", action="store_true", help="expect the critical-section line")
    p.add_argument("--once-per-rank", action="append", default=[], metavar="REGEX",
                   help="every process prints exactly one line matching REGEX")
    p.add_argument("--forbid", action="append", default=[], metavar="TEXT",
                   help="no line may contain TEXT")
    p.add_argument("--ring", type=float, metavar="SECONDS",
                   help="the token-ring test: run it SECONDS, stop it, check its lines")
    p.add_argument("command", nargs=argparse.REMAINDER)
    args = p.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if args.ring is not None:
        return ring_main(args, command)

    status, output = run_job([args.launcher, "-n", str(args.np), "--tag-output", *command],
                             args.timeout)
    c = Checker()
    if status is None:
        print(output)
        print(f"CHECK FAILED: the job did not end within {args.timeout:g} s; stopped it")
        return 1
    c.expect(status == 0, f"job exited with {status}")
    # Normalise the critical-section line's trailing blank for the frame checks.
    per_rank = parse(output)
    stripped = {r: [l[1:] if l.startswith(" ") and not l.startswith("  ") else l for l in ls]
                for r, ls in per_rank.items()}
    check_frame(c, stripped, args.np, args)
    check_known_lines(c, stripped, args.np, args)
    if args.finish:
        check_finish(c, per_rank, args.np)
    for regex in args.once_per_rank:
        for rank in range(args.np):
            n = sum(1 for l in stripped.get(rank, []) if re.fullmatch(regex, l))
            c.expect(n == 1, f"rank {rank}: {n} lines match {regex!r}")
    for text in args.forbid:
        bad = [l for ls in per_rank.values() for l in ls if text in l]
        c.expect(not bad, f"forbidden text {text!r} in {bad[:3]}")

    if c.errors:
        print(output)
        print("\n".join("CHECK FAILED: " + e for e in c.errors))
        return 1
    print(f"{args.np} processes: every check held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
