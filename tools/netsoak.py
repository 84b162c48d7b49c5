#!/usr/bin/env python3
"""Network soak on loopback: one host and many headless clients (netpeer),
lossy relays between them (netrelay) and misbehaving peers (nethostile).

Scenarios (--scenarios, comma separated; default all):
  churn     clients join, send counters on both channels and chat, and leave
            at random; some are killed with SIGKILL and the host's short peer
            time-out must drop them; with 32 in, a 33rd is refused.
  loss      every client through a relay losing 20-50% with reordering and
            delay; one client loses every unflagged buffer (g_TestPacketLoss).
  stall     the host sleeps 3 s in its main loop; no client drops.
  shutdown  the host stops while data flows and a demo records; the clients
            go idle, nothing hangs, the demo ends with 0xFC.
  hostile   oversized messages, a stranger, connect storms and forged
            host-search answers; the other clients are unaffected and the
            host's resident memory is recorded.
--short runs the CTest soak: churn with kills, every client through a relay
losing 20% with reordering, 8 clients, 15 s.

Every process runs in a folder of its own under --out with a time-out; the
harness ends only the processes it started, by their ids. Each check that
fails prints a line "check failed: ..." naming it; the exit code is 1 when
any did. --summary writes the figures as JSON.
"""
import argparse
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

BROADCAST = "127.255.255.255"
MAX_PLAYERS = 32


class Process:
    """A started tool: its lines with the time each arrived.

    Its folder keeps stdout.txt and stderr.txt, each line led by the seconds
    since `origin` (the soak's start) at which it arrived."""

    def __init__(self, name, argv, folder, timeout, origin):
        self.name = name
        self.folder = os.path.join(folder, name)
        os.makedirs(self.folder, exist_ok=True)
        self.origin = origin
        self.lines = []
        self.lock = threading.Lock()
        self.started = time.monotonic()
        self.deadline = self.started + timeout
        self.killed = False
        self.proc = subprocess.Popen(argv, cwd=self.folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True, errors="replace")
        self.readers = [threading.Thread(target=self._read, args=(self.proc.stdout, "stdout.txt", True), daemon=True),
                        threading.Thread(target=self._read, args=(self.proc.stderr, "stderr.txt", False), daemon=True)]
        for reader in self.readers:
            reader.start()

    def _read(self, stream, file_name, keep):
        with open(os.path.join(self.folder, file_name), "w") as log:
            for line in stream:
                line = line.rstrip("\n")
                stamp = time.monotonic()
                log.write("%9.3f %s\n" % (stamp - self.origin, line))
                log.flush()
                if keep:
                    with self.lock:
                        self.lines.append((stamp, line))

    def join_readers(self, seconds):
        for reader in self.readers:
            reader.join(seconds)

    def snapshot(self):
        with self.lock:
            return list(self.lines)

    def find(self, pattern, after=0.0):
        regex = re.compile(pattern)
        for stamp, line in self.snapshot():
            if stamp >= after:
                match = regex.search(line)
                if match:
                    return stamp, match
        return None

    def wait_for(self, pattern, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            found = self.find(pattern)
            if found:
                return found
            if self.proc.poll() is not None:
                self.join_readers(1)
                return self.find(pattern)
            time.sleep(0.02)
        return None

    def alive(self):
        return self.proc.poll() is None

    def signal(self, number):
        if self.alive():
            self.killed = self.killed or number == signal.SIGKILL
            self.proc.send_signal(number)

    def finish(self, seconds):
        """Waits for the end; a process past its time is killed. Returns the exit code or None."""
        try:
            code = self.proc.wait(timeout=max(0.1, min(seconds, self.deadline - time.monotonic() + 1)))
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            code = None
        self.join_readers(2)
        return code


class Soak:
    def __init__(self, args):
        self.args = args
        self.folder = args.out or tempfile.mkdtemp(prefix="netsoak-")
        os.makedirs(self.folder, exist_ok=True)
        self.random = random.Random(args.seed)
        self.processes = []
        self.failures = []
        self.figures = {}
        self.guid = "%032x" % self.random.getrandbits(128)
        self.counter = 0
        self.origin = time.monotonic()
        self.table_failed = False

    # ---- processes ----
    def start(self, name, argv, timeout):
        process = Process(name, argv, self.folder, timeout, self.origin)
        self.processes.append(process)
        return process

    def fail(self, text):
        print("check failed: " + text, flush=True)
        self.failures.append(text)

    def netpeer(self, mode, name, *options, seconds=120):
        argv = [self.args.netpeer, mode, "--bind", "127.0.0.1", "--guid", self.guid, "--seconds", str(seconds),
                *self.corpus(name)]
        return self.start(name, argv + [str(o) for o in options], seconds + 10)

    def host(self, name, *options, seconds=120):
        if self.args.plant == "skip-guaranteed":
            options += ("--fault", self.args.plant)
        process = self.netpeer("host", name, "--port", 0, "--discovery-bind", BROADCAST, "--discovery-port", 0,
                               *options, seconds=seconds)
        found = process.wait_for(r"^ports session (\d+) discovery (\d+)$", 10)
        if not found:
            self.fail(name + ": never printed its ports")
            return process, None, None
        return process, int(found[1].group(1)), int(found[1].group(2))

    def relay(self, name, port, drop, seed):
        """A relay losing `drop` toward the client and a quarter of that toward the host."""
        process = self.start(name, [self.args.netrelay, "--target", "127.0.0.1:%d" % port, "--seed", str(seed),
                                    "--down-drop", "%.2f" % drop, "--up-drop", "%.2f" % (drop / 4),
                                    "--reorder", "0.1", "--delay", "3", "--jitter", "8",
                                    "--duplicate", "0.02", "--seconds", "600"], 610)
        found = process.wait_for(r"^relay port (\d+)$", 10)
        if not found:
            self.fail(name + ": no relay port")
            return None
        return int(found[1].group(1))

    def client(self, port, relay_drop=None, extra=(), seconds=120, peer_timeout=10000):
        self.counter += 1
        name = "c%03d" % self.counter
        target = port
        if relay_drop is not None:
            target = self.relay(name + "-relay", port, relay_drop, self.random.randrange(1 << 30))
            if target is None:
                return None
        return self.netpeer("join", name, "--connect", "127.0.0.1:%d" % target,
                            "--chat", "%d:hello from %s" % (self.random.randrange(5, 60), name),
                            "--peer-timeout", peer_timeout, *extra, *self.client_faults(),
                            seconds=seconds)

    def corpus(self, name):
        """--dump-messages for the first peers of each scenario, into the dispatch corpus."""
        if not self.args.corpus or self.counter > 2 and not name.endswith("host"):
            return ()
        folder = os.path.join(self.args.corpus, "Dispatch")
        os.makedirs(folder, exist_ok=True)
        return ("--dump-messages", folder)

    def client_faults(self):
        if self.args.plant in ("wrong-slot", "keep-buffers"):
            return ("--fault", self.args.plant)
        return ()

    def end(self, process, how=signal.SIGTERM, seconds=15):
        process.signal(how)
        code = process.finish(seconds)
        if how == signal.SIGKILL:
            return code
        if code is None:
            self.fail("%s did not end within %d s" % (process.name, seconds))
        return code

    def stop_all(self):
        """Ends what is still running (the relays print their counts on SIGTERM); a process that does not
        end within 5 s is killed."""
        running = [process for process in self.processes if process.alive()]
        for process in running:
            process.signal(signal.SIGTERM)
        for process in running:
            process.finish(5)

    # ---- checks ----
    def check_peer(self, process, code, allow_link_lost=False, allow_never=False):
        lines = [line for _, line in process.snapshot()]
        for line in lines:
            if allow_never and line == "check failed: never connected":
                continue
            if line.startswith("check failed"):
                self.fail("%s: %s" % (process.name, line[len("check failed: "):]))
        if not allow_link_lost and "link lost" in lines:
            self.fail(process.name + ": lost its link")
        if code not in (0, None) and not any(line.startswith("check failed") for line in lines) and not allow_never:
            self.fail("%s: exit code %s" % (process.name, code))
        if code is None:
            self.fail(process.name + ": hung")

    @staticmethod
    def last(process, prefix):
        value = None
        for _, line in process.snapshot():
            if line.startswith(prefix):
                value = line[len(prefix):]
        return value

    # How long a client may take to learn of the host's last table change:
    # its guaranteed events come through resends on a lossy link, each
    # resend waiting twice as long as the one before (four lost in a row
    # take about 15 s; seen: 12 s on a loaded machine), and a link gives up
    # only after 30 s.
    TABLE_SETTLE_S = 20.0

    def table_mismatches(self, host, clients):
        slots = self.last(host, "slots")
        if slots is None:
            return [host.name + ": no slot table"]
        table = slots.split()
        wrong = []
        for client in clients:
            if self.last(client, "client state ") != "4":
                continue  # not linked now: a lost link is reported on its own
            own = self.last(client, "own id ")
            local = self.last(client, "local slot ")
            if own is None or local is None:
                continue
            slot = int(local)
            if slot < 0 or slot >= len(table) or table[slot] != own:
                wrong.append("slot table: %s has own id %s in local slot %s, the host's slots are %s"
                             % (client.name, own, local, slots.strip()))
        return wrong

    def check_tables(self, host, clients):
        """The host's slot table holds each client's own id in that client's local slot.

        A client learns of a change some time after the host made it, so the
        check holds once every linked client agrees with the host's latest
        table, and fails when one still disagrees after TABLE_SETTLE_S (at
        once after an earlier failure)."""
        end = time.monotonic() + (0 if self.table_failed else self.TABLE_SETTLE_S)
        while True:
            wrong = self.table_mismatches(host, clients)
            if not wrong or time.monotonic() >= end:
                break
            time.sleep(0.1)
        for line in wrong:
            self.table_failed = True
            self.fail(line)

    def quiet_tables(self, host, clients, seconds=1.5):
        time.sleep(seconds)
        self.check_tables(host, [c for c in clients if c.alive()])

    def counters(self, process):
        found = self.last(process, "counters from server: ")
        if not found:
            return 0, 0
        numbers = re.findall(r"\d+", found)
        return int(numbers[0]), int(numbers[1])

    def sample_memory(self, process):
        try:
            with open("/proc/%d/status" % process.proc.pid) as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def step_figures(self, host, key):
        found = self.last(host, "step us ")
        if found:
            match = re.match(r"p50 (\d+) p99 (\d+) max (\d+)", found)
            if match:
                self.figures[key + "_host_step_us"] = {"p50": int(match.group(1)), "p99": int(match.group(2)),
                                                       "max": int(match.group(3))}

    TRAFFIC = re.compile(r"^traffic client: sent (\d+) messages (\d+) bytes, received (\d+) messages (\d+) bytes, "
                         r"wire sent (\d+) datagrams (\d+) bytes, received (\d+) datagrams (\d+) bytes$")

    def traffic_figures(self, key, clients):
        """Per client and second linked: counters, the game's message bytes both ways and the wire's bytes."""
        counters, payload, wire, seconds = 0, 0, 0, 0.0
        for client in clients:
            joined = client.find(r"^local slot \d+$")
            traffic = client.find(self.TRAFFIC.pattern)
            if not joined or not traffic:
                continue
            numbers = [int(n) for n in traffic[1].groups()]
            seconds += traffic[0] - joined[0]
            counters += sum(self.counters(client))
            payload += numbers[1] + numbers[3]
            wire += numbers[5] + numbers[7]
        if seconds > 0:
            self.figures[key + "_counters_per_client_second"] = round(counters / seconds, 1)
            self.figures[key + "_bytes_per_client_second"] = round(payload / seconds)
            self.figures[key + "_wire_bytes_per_client_second"] = round(wire / seconds)

    # ---- scenarios ----
    def churn(self, clients, seconds, relay_drop=None, refuse=True):
        # Short enough that kills are found quickly; a peer is dropped once it
        # has been silent that long, which a live one behind a lossy relay (or
        # on a loaded machine) never is for seconds.
        timeout = 1500 if relay_drop is None else 5000
        host, port, _ = self.host("churn-host", "--peer-timeout", timeout, seconds=seconds + 60)
        if port is None:
            return
        live, done, kills, detect, pending = [], [], 0, [], []
        memory_peak = 0
        end = time.monotonic() + seconds
        for _ in range(clients):
            process = self.client(port, relay_drop, peer_timeout=timeout)
            if process:
                live.append(process)
        if not live:
            self.end(host)
            return
        for process in live:
            if not process.wait_for(r"^local slot \d+$", 20):
                self.fail(process.name + ": never joined")
        self.quiet_tables(host, live)
        while time.monotonic() < end:
            time.sleep(self.random.uniform(0.3, 1.2))
            if not live:
                self.fail("no client left to churn")
                break
            victim = self.random.choice(live)
            own = self.last(victim, "own id ")
            if (len(done) % 3 == 1 or self.random.random() < 0.2) and own:
                pending.append((victim, own, time.monotonic()))
                self.end(victim, signal.SIGKILL)
                kills += 1
                self.check_peer(victim, 0)
            else:
                code = self.end(victim)
                self.check_peer(victim, code)
            live.remove(victim)
            done.append(victim)
            process = self.client(port, relay_drop, peer_timeout=timeout)
            if process:
                live.append(process)
                if not process.wait_for(r"^local slot \d+$", 20):
                    self.fail(process.name + ": never joined")
            pending = self.detect_kills(host, pending, detect, 2 * timeout / 1000 + 5)
            rss = self.sample_memory(host)
            memory_peak = max(memory_peak, rss or 0)
            self.quiet_tables(host, live, 0.8)
        while pending:
            time.sleep(0.2)
            pending = self.detect_kills(host, pending, detect, 2 * timeout / 1000 + 5)
        if refuse and relay_drop is None:
            self.refusal(host, port, live)
        self.quiet_tables(host, live)
        for process in live:
            code = self.end(process)
            self.check_peer(process, code)
        self.traffic_figures("churn", live + [p for p in done if not p.killed])
        code = self.end(host)
        self.check_peer(host, code)
        self.step_figures(host, "churn")
        self.figures["churn_kills"] = kills
        if detect:
            self.figures["churn_kill_detect_s"] = {"max": round(max(detect), 2),
                                                   "mean": round(sum(detect) / len(detect), 2)}
        self.figures["churn_host_rss_peak_kb"] = memory_peak

    def detect_kills(self, host, pending, detect, limit):
        """Kills whose player the host has dropped leave the list; those past the limit fail."""
        left = []
        lines = host.snapshot()
        for victim, own, killed_at in pending:
            gone = next((stamp for stamp, line in lines
                         if stamp >= killed_at and line.startswith("slots") and own not in line.split()[1:]), None)
            if gone is not None:
                detect.append(gone - killed_at)
            elif time.monotonic() - killed_at > limit:
                self.fail("%s killed, its id %s still in the host's table after %g s" % (victim.name, own, limit))
            else:
                left.append((victim, own, killed_at))
        return left

    def refusal(self, host, port, live):
        """Fills the table to 32 and has a 33rd join: it is refused, the others never notice."""
        extra = []
        for _ in range(MAX_PLAYERS - len(live)):
            process = self.client(port)
            if process:
                extra.append(process)
        for process in extra:
            if not process.wait_for(r"^local slot \d+$", 30):
                self.fail(process.name + ": never joined the full table")
        late = self.start("late", [self.args.nethostile, "late", "--connect", "127.0.0.1:%d" % port,
                                   "--guid", self.guid, "--seconds", "10"], 30)
        code = late.finish(30)
        self.check_peer(late, code)
        self.figures["churn_refused"] = 1 if code == 0 else 0
        self.quiet_tables(host, live + extra)
        for process in extra:
            self.check_peer(process, self.end(process))

    def loss(self, clients, seconds):
        host, port, _ = self.host("loss-host", seconds=seconds + 60)
        if port is None:
            return
        peers = []
        for i in range(clients):
            peers.append(self.client(port, 0.2 + 0.3 * i / max(1, clients - 1)))
        flagged = self.client(port, None, ("--packet-loss", 100))
        joined = [p for p in peers if p and p.wait_for(r"^local slot \d+$", 30)]
        if not flagged.wait_for(r"^local slot \d+$", 30):
            self.fail(flagged.name + ": never joined")
        time.sleep(seconds)
        self.check_tables(host, [p for p in peers + [flagged] if p])
        # At these shares the transport may give a link up: that is counted,
        # never a failure; what arrived must still hold every check.
        for process in peers:
            if process:
                self.check_peer(process, self.end(process, seconds=20), allow_link_lost=True, allow_never=True)
        self.check_peer(flagged, self.end(flagged, seconds=20))
        self.figures["loss_joined"] = "%d of %d" % (len(joined), len(peers))
        self.figures["loss_links_lost"] = sum(1 for p in peers if p and "link lost" in [l for _, l in p.snapshot()])
        guaranteed, unguaranteed = self.counters(flagged)
        if guaranteed == 0:
            self.fail("the client losing unflagged buffers got no guaranteed counters")
        if unguaranteed != 0:
            self.fail("the client losing unflagged buffers still got %d unguaranteed counters" % unguaranteed)
        lost = 0
        for process in peers:
            g, u = self.counters(process)
            lost += max(0, g - u)
        self.figures["loss_unguaranteed_lost"] = lost
        self.traffic_figures("loss", [p for p in peers if p])
        self.check_peer(host, self.end(host))
        self.step_figures(host, "loss")

    def stall(self, clients):
        host, port, _ = self.host("stall-host", "--stall", "90:3000", seconds=60)
        if port is None:
            return
        peers = [self.client(port) for _ in range(clients)]
        stalled = host.wait_for(r"^stall over$", 20)
        if not stalled:
            self.fail("the host never stalled")
        time.sleep(2)
        self.check_tables(host, peers)
        for process in peers:
            self.check_peer(process, self.end(process))
        self.check_peer(host, self.end(host))

    def shutdown(self, clients):
        os.makedirs(os.path.join(self.folder, "shutdown-host", "demos"), exist_ok=True)
        host, port, _ = self.host("shutdown-host", "--play", "--record", "soak", seconds=60)
        if port is None:
            return
        if not host.wait_for(r"^local slot 0$", 10):
            self.fail("the recording host did not start playing")
            self.end(host)
            return
        peers = [self.client(port) for _ in range(clients)]
        for process in peers:
            process.wait_for(r"^local slot \d+$", 20)
        time.sleep(1.5)
        code = self.end(host, seconds=10)
        self.check_peer(host, code, allow_link_lost=True)
        for process in peers:
            if not process.wait_for(r"^link lost$", 10):
                self.fail(process.name + ": never noticed the host stopping")
            self.check_peer(process, self.end(process, seconds=10), allow_link_lost=True)
        demo = os.path.join(host.folder, "demos", "soak.dmo")
        try:
            with open(demo, "rb") as stream:
                data = stream.read()
            if not data or data[-1] != 0xFC:
                self.fail("the demo recorded during the shutdown does not end with 0xFC")
            self.figures["shutdown_demo_bytes"] = len(data)
        except OSError:
            self.fail("no demo recorded during the shutdown")
            return
        play = os.path.join(self.folder, "shutdown-play", "demos")
        os.makedirs(play, exist_ok=True)
        shutil.copy(demo, play)
        player = self.start("shutdown-play", [self.args.netpeer, "play", "soak", "--seconds", "30"], 40)
        code = player.finish(40)
        if code != 0 or not player.find(r"^demo ended after"):
            self.fail("the shutdown demo does not play back to its end")

    def hostile(self, clients):
        host, port, discovery = self.host("hostile-host", seconds=120)
        if port is None:
            return
        peers = [self.client(port) for _ in range(clients)]
        for process in peers:
            process.wait_for(r"^local slot \d+$", 20)
        rss_start = self.sample_memory(host)
        connect = ["--connect", "127.0.0.1:%d" % port, "--guid", self.guid]
        runs = [
            ("oversize", ["oversize", *connect, "--count", "50"]),
            ("stranger", ["stranger", *connect, "--seconds", "5"]),
            ("storm", ["storm", *connect, "--count", "200", "--seconds", "3"]),
        ]
        for name, argv in runs:
            process = self.start(name, [self.args.nethostile] + argv, 120)
            self.check_peer(process, process.finish(120))
        forger = self.start("forge", [self.args.nethostile, "forge", "--discovery-port", str(discovery),
                                      "--guid", self.guid, "--count", "100", "--seconds", "30"], 40)
        forger.wait_for(r"^forging", 10)
        searcher = self.start("searcher", [self.args.netpeer, "join", "--bind", "127.0.0.1", "--broadcast",
                                           BROADCAST, "--discovery-port", str(discovery), "--guid", self.guid,
                                           "--search-only", "--steps", "150", "--seconds", "30"], 40)
        self.check_peer(searcher, searcher.finish(40))
        counts = [int(m) for m in re.findall(r"hosts (\d+)", "\n".join(l for _, l in searcher.snapshot()))]
        if not counts:
            self.fail("the searching client finished no search under the forged flood")
        elif max(counts) > 64:
            self.fail("the searching client listed %d hosts" % max(counts))
        self.end(forger)
        time.sleep(1)
        rss_end = self.sample_memory(host)
        self.figures["hostile_host_rss_kb"] = {"start": rss_start, "end": rss_end}
        self.check_tables(host, peers)
        with open(os.path.join(host.folder, "stderr.txt"), errors="replace") as log:
            dropped = "dropped a message of 4101 bytes" in log.read()
        if not dropped:
            self.fail("the host never logged dropping the 4101-byte messages")
        for process in peers:
            self.check_peer(process, self.end(process))
        self.check_peer(host, self.end(host))
        self.step_figures(host, "hostile")

    def run(self):
        args = self.args
        started = time.monotonic()
        try:
            for scenario in args.scenarios.split(","):
                print("scenario " + scenario, flush=True)
                if scenario == "churn":
                    self.churn(args.clients, args.seconds, args.relay_drop, refuse=not args.short)
                elif scenario == "loss":
                    self.loss(args.clients, args.seconds)
                elif scenario == "stall":
                    self.stall(min(args.clients, 8))
                elif scenario == "shutdown":
                    self.shutdown(min(args.clients, 8))
                elif scenario == "hostile":
                    self.hostile(min(args.clients, 8))
                else:
                    self.fail("unknown scenario " + scenario)
        finally:
            self.stop_all()
        self.figures["seconds"] = round(time.monotonic() - started, 1)
        self.figures["processes"] = len(self.processes)
        self.figures["failed_checks"] = len(self.failures)
        if args.summary:
            with open(args.summary, "w") as out:
                json.dump(self.figures, out, indent=2, sort_keys=True)
        for key in sorted(self.figures):
            print("figure %s: %s" % (key, json.dumps(self.figures[key])))
        if (not self.failures or args.plant) and not args.out:
            shutil.rmtree(self.folder, ignore_errors=True)
            print("soak %s, %d failed checks" % ("passed" if not self.failures else "FAILED", len(self.failures)),
                  flush=True)
        else:
            print("soak %s, %d failed checks, folder %s" % ("passed" if not self.failures else "FAILED",
                                                            len(self.failures), self.folder), flush=True)
        return 1 if self.failures else 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.environ.get("QUILL_BUILD_DIR", os.path.join(here, "..", "build"))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--netpeer", default=os.path.join(build, "tools", "netpeer", "netpeer"))
    parser.add_argument("--netrelay", default=os.path.join(build, "tools", "netrelay", "netrelay"))
    parser.add_argument("--nethostile", default=os.path.join(build, "tools", "nethostile", "nethostile"))
    parser.add_argument("--scenarios", default="churn,loss,stall,shutdown,hostile")
    parser.add_argument("--clients", type=int, default=16)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--relay-drop", type=float, default=None,
                        help="churn: every client through a relay losing this share")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--corpus", help="fuzz corpus folder: some peers write what they receive into its "
                                         "Dispatch folder")
    parser.add_argument("--plant", choices=["skip-guaranteed", "wrong-slot", "keep-buffers"],
                        help="a planted fault (the host skips a guaranteed counter; every client reports a "
                             "wrong local slot or never gives received buffers back): the soak must fail")
    parser.add_argument("--out", help="folder for every process's output (default: a temporary one, "
                                      "removed when the soak passes)")
    parser.add_argument("--summary", help="write the figures as JSON")
    parser.add_argument("--short", action="store_true",
                        help="the CTest soak: churn with kills, 20%% loss through relays, 8 clients, 15 s")
    args = parser.parse_args()
    if args.short:
        args.scenarios, args.clients, args.seconds, args.relay_drop = "churn", 8, 15, 0.2
    if args.plant:
        # A small churn is enough to show the check.
        args.scenarios, args.clients, args.seconds = "churn", 3, 4
    if not 1 <= args.clients <= MAX_PLAYERS:
        parser.error("--clients takes 1 to 32")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    return Soak(args).run()


if __name__ == "__main__":
    sys.exit(main())
