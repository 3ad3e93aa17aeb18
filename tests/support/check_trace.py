#!/usr/bin/env python3
"""Checks the message pattern of a token loop that never ends, from its trace.

usage: check_trace.py --launcher L --np N --seconds S --body ring|flooder|olda
                      [--tokens T] -- program [args]

The program prints every send and receive of its loop thread as it makes it
("send DEST TAG W0 W1 W2", "recv SOURCE TAG W0 W1 W2"; the recorder's
print_calls()) and hands its own loop two records with tags the loop does not
use. The job runs S seconds and is stopped as Ctrl-C on the launcher stops it.
Then each process's output is replayed turn by turn against the loop: in
every turn the held tokens leave in ascending order to the ring successor,
one receive follows, and the receive is answered exactly as the loop says. A
stream may end anywhere (the stop cuts it, and only its first REPLAYED lines
are replayed); anything else out of place fails.
Across processes, what a process received from another is what that one sent
it, in order, and no process of the job is left running.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_run import Checker, run_stopped  # noqa: E402

# Lines replayed per process: a second of the loop prints far more, and the
# first turns already show every rule many times over.
REPLAYED = 40000

TAG_NAMES = ["token", "write", "writeack", "donethread", "local_write"]


class Body:
    """What one loop does: its tags, the records it sends, the lines it prints."""

    def __init__(self, name, rank, np, tokens):
        self.rank, self.np, self.tokens = rank, np, tokens
        if name == "ring":
            self.token, self.announce, self.reply = 0, 2, 3
            self.silent = None  # every other tag is silent
            self.strays = (1, 7)
            self.start = [f"Rank {rank}, size {np} "]
            self.turn_line = str(rank)
        else:
            self.token, self.announce, self.reply = 0, 1, 2
            self.silent = (2, 4) if name == "flooder" else None
            self.strays = (3, 4)
            self.start = ["Evil thread!"] if name == "flooder" else []
            self.turn_line = None
        self.name = name

    def token_ok(self, i, words):
        # The flooder and the ring set only the token number.
        return words[0] == i and (self.name != "olda" or words == (i, i, 0))

    def announcement(self, words):
        return (words[0], 5, 1) if self.name == "olda" else words

    def answer(self, words):
        return (words[0], words[1], 2) if self.name == "olda" else words

    def received_line(self, source, tag, words):
        if self.name != "olda":
            return None
        name = TAG_NAMES[tag] if 0 <= tag < len(TAG_NAMES) else "unknown"
        return f"(Recv[{name}], s {source}, d{self.rank}, vid {words[0]}, val {words[1]} )"

    def other_tag_line(self, tag):
        if self.name == "flooder" and tag not in self.silent:
            return "Bad!"
        return None


def parse_event(line):
    parts = line.split()
    if len(parts) == 6 and parts[0] in ("send", "recv"):
        try:
            nums = [int(p) for p in parts[1:]]
        except ValueError:
            return ("line", line)
        return (parts[0], nums[0], nums[1], tuple(nums[2:]))
    return ("line", line)


class Truncated(Exception):
    """The stream ended: the stop cut the process off here."""


def replay(c, body, lines):
    """Replays one process's stream; returns its sends and receives by peer."""
    events = [parse_event(l) for l in lines[:REPLAYED]]
    pos = 0
    sent, received = {}, {}
    where = f"rank {body.rank}"

    def take():
        nonlocal pos
        if pos >= len(events):
            raise Truncated
        pos += 1
        return events[pos - 1]

    def expect(ok, what, got):
        if not ok:
            c.expect(False, f"{where}, event {pos}: expected {what}, got {got}")
            raise StopIteration

    def expect_send(dest, tag, words):
        ev = take()
        expect(ev[:3] == ("send", dest, tag) and (words is None or ev[3] == words),
               f"send to {dest} tag {tag} {words or ''}", ev)
        sent.setdefault(dest, []).append((tag, ev[3]))
        return ev

    held = set(range(body.tokens)) if body.rank == 0 else set()
    seen = {"tokens": set(), "announce": 0, "reply": 0, "strays": set(), "turns": 0}
    succ = (body.rank + 1) % body.np
    try:
        for line in body.start:
            ev = take()
            expect(ev == ("line", line), repr(line), ev)
        while True:
            if body.turn_line is not None:
                ev = take()
                expect(ev == ("line", body.turn_line), repr(body.turn_line), ev)
            for i in sorted(held):
                ev = expect_send(succ, body.token, None)
                expect(body.token_ok(i, ev[3]), f"token {i}", ev)
                held.discard(i)
            ev = take()
            expect(ev[0] == "recv", "a receive", ev)
            _, source, tag, words = ev
            seen["turns"] += 1
            if source == body.rank and tag in body.strays:
                seen["strays"].add(tag)
            else:
                received.setdefault(source, []).append((tag, words))
            line = body.received_line(source, tag, words)
            if line is not None:
                ev = take()
                expect(ev == ("line", line), repr(line), ev)
            if tag == body.token:
                expect(0 <= words[0] < body.tokens, "a token number", ev)
                held.add(words[0])
                seen["tokens"].add(words[0])
                for d in range(body.np):
                    if d != body.rank:
                        expect_send(d, body.announce, body.announcement(words))
            elif tag == body.announce:
                seen["announce"] += 1
                expect_send(source, body.reply, body.answer(words))
            else:
                if tag == body.reply:
                    seen["reply"] += 1
                line = body.other_tag_line(tag)
                if line is not None:
                    ev = take()
                    expect(ev == ("line", line), repr(line), ev)
    except Truncated:
        pass
    except StopIteration:
        return sent, received  # the replay failed; what it would count means nothing
    # Enough of the loop ran to show each rule at least once.
    c.expect(seen["turns"] >= 3, f"{where}: {seen['turns']} turns")
    c.expect(seen["tokens"] == set(range(body.tokens)),
             f"{where}: tokens that arrived {sorted(seen['tokens'])}")
    c.expect(seen["strays"] == set(body.strays), f"{where}: stray tags seen {seen['strays']}")
    if body.np > 1:
        c.expect(seen["announce"] > 0 and seen["reply"] > 0,
                 f"{where}: {seen['announce']} announcements, {seen['reply']} answers received")
    return sent, received


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--launcher", required=True)
    p.add_argument("--np", type=int, required=True)
    p.add_argument("--seconds", type=float, default=1.5)
    p.add_argument("--body", choices=["ring", "flooder", "olda"], required=True)
    p.add_argument("--tokens", type=int, help="token count (default: twice the process count)")
    p.add_argument("command", nargs=argparse.REMAINDER)
    args = p.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    tokens = args.tokens if args.tokens is not None else 2 * args.np

    stdout, stderr, launcher_output, problems = run_stopped(args.launcher, args.np, command,
                                                            args.seconds)
    c = Checker()
    c.errors += problems
    c.expect(sorted(stdout) == list(range(args.np)), f"ranks that printed: {sorted(stdout)}")
    sent, received = {}, {}
    for rank in range(args.np):
        lines = stdout.get(rank, [])
        # A factory prints its provided line and banner before the body starts.
        while lines and (lines[0].startswith("provided ") or lines[0] == "Token PC-G consistency"):
            lines = lines[1:]
        sent[rank], received[rank] = replay(c, Body(args.body, rank, args.np, tokens), lines)
        c.expect(not stderr.get(rank), f"rank {rank}: standard error {stderr.get(rank, [])[:5]}")
    # Per pair of processes, messages arrive in the order they were sent; the
    # stop may cut either stream, so the common part must agree.
    for src in range(args.np):
        for dest in range(args.np):
            out = sent[src].get(dest, [])
            came = received[dest].get(src, [])
            k = min(len(out), len(came))
            c.expect(out[:k] == came[:k], f"{src} -> {dest}: received differs from sent")
    if c.errors:
        print(launcher_output[-5000:])
        print("\n".join("CHECK FAILED: " + e for e in c.errors[:40]))
        return 1
    print(f"{args.np} processes, {args.body}: every check held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
