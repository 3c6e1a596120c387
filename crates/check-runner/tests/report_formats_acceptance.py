"""Runs the report sample program in the JSON and JUnit formats and reads every
JSON line and the JUnit document with the standard library's parsers; then
checks that a report that cannot be written ends the program with status 101.

Usage: report_formats_acceptance.py PROGRAM
"""

import json
import os
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else ""

AUDIT = "shield_stance_has_three_backhand_rows"
LOOKUP = "common::motion_command_names::tests::lookup_known_commands"
SORTED = "common::motion_command_names::tests::table_is_strictly_sorted_for_binary_search"
NAMES = [
    "common::motion_command_names::tests::classify_known_commands",
    LOOKUP,
    SORTED,
    AUDIT,
]


def run(*arguments, stdout=subprocess.PIPE):
    """The program's completed process, run with `arguments`, output as bytes."""
    environment = dict(os.environ)
    environment.pop("NO_COLOR", None)
    return subprocess.run([PROGRAM, *arguments], stdout=stdout, stderr=subprocess.PIPE, env=environment)


class JsonEvents(unittest.TestCase):
    def events(self, *arguments):
        completed = run("--format=json", *arguments)
        self.assertEqual(completed.returncode, 101)
        self.assertEqual(completed.stderr, b"")
        lines = completed.stdout.decode("utf-8").splitlines()
        return [json.loads(line) for line in lines]

    def check_run(self, events, shows_passing_output):
        self.assertEqual(events[0], {"type": "suite", "event": "started", "test_count": 4})
        started = [event["name"] for event in events if event.get("event") == "started" and event["type"] == "test"]
        self.assertEqual(sorted(started), NAMES)
        results = {event["name"]: event for event in events[1:-1] if event.get("event") != "started"}
        self.assertEqual(sorted(results), NAMES)
        self.assertEqual(results[SORTED]["event"], "ignored")
        self.assertEqual(results[AUDIT]["event"], "failed")
        stdout = results[AUDIT]["stdout"]
        self.assertTrue(stdout.startswith("Skipping first line\nsecond <line> & ]]> more\n"
                                          "bad \ufffd\ufffd bytes \x1b[0m \x7f\r\n\n"), stdout)
        self.assertIn("assertion `left == right` failed: backhand rows\n  left: 2\n right: 3\n", stdout)
        self.assertEqual("stdout" in results[LOOKUP], shows_passing_output)
        if shows_passing_output:
            self.assertEqual(results[LOOKUP]["stdout"], 'lookup line "one"\ttab\x01 ]]> end\n')
        summary = events[-1]
        self.assertEqual({key: value for key, value in summary.items() if key != "exec_time"},
                         {"type": "suite", "event": "failed", "passed": 2, "failed": 1, "ignored": 1,
                          "measured": 0, "filtered_out": 0})
        self.assertIsInstance(summary["exec_time"], float)
        return results

    def test_every_line_is_json(self):
        for threads in ("1", "4"):
            results = self.check_run(self.events("--test-threads", threads), False)
            self.assertNotIn("exec_time", results[AUDIT])

    def test_shown_output_and_times(self):
        results = self.check_run(self.events("--show-output", "--report-time", "-Zunstable-options"), True)
        for name in NAMES:
            self.assertEqual("exec_time" in results[name], name != SORTED)

    def test_shuffled_run_names_its_seed(self):
        events = self.events("--shuffle-seed", "7", "--test-threads=1")
        self.assertEqual(events[0], {"type": "suite", "event": "started", "test_count": 4, "shuffle_seed": 7})

    def test_list(self):
        completed = run("--format=json", "--list")
        self.assertEqual(completed.returncode, 0)
        events = [json.loads(line) for line in completed.stdout.decode("utf-8").splitlines()]
        self.assertEqual(events[0], {"type": "suite", "event": "discovery"})
        self.assertEqual([event["name"] for event in events[1:-1]], NAMES)
        self.assertEqual([event["ignore"] for event in events[1:-1]], [False, False, True, False])
        self.assertEqual(events[-1], {"type": "suite", "event": "completed", "tests": 4, "benchmarks": 0,
                                      "total": 4, "ignored": 1})


class JunitDocument(unittest.TestCase):
    def document(self, *arguments):
        completed = run("--format=junit", *arguments)
        self.assertEqual(completed.returncode, 101)
        self.assertEqual(completed.stdout.count(b"\n"), 1, "one document on one line")
        return ElementTree.fromstring(completed.stdout)

    def test_document_parses(self):
        for arguments in ([], ["--show-output", "--report-time"], ["--test-threads=4", "--color=always"]):
            root = self.document(*arguments)
            self.assertEqual(root.tag, "testsuites")
            suite = root.find("testsuite")
            self.assertEqual({key: suite.get(key) for key in ("failures", "tests", "skipped")},
                             {"failures": "1", "tests": "4", "skipped": "1"})
            cases = {case.get("name"): case for case in suite.findall("testcase")}
            self.assertEqual(sorted(cases), sorted(set(NAMES) - {SORTED}))
            audit = cases[AUDIT]
            self.assertIsNotNone(audit.find("failure"))
            output = audit.find("system-out").text
            # An XML reader turns the carriage return into a line feed.
            self.assertTrue(output.startswith("Skipping first line\nsecond <line> & ]]> more\n"
                                              "bad \ufffd\ufffd bytes \ufffd[0m \x7f\n\n\n"), output)
            lookup_output = cases[LOOKUP].find("system-out")
            if "--show-output" in arguments:
                self.assertEqual(lookup_output.text, 'lookup line "one"\ttab\ufffd ]]> end\n')
                self.assertGreater(float(audit.get("time")), 0)
            else:
                self.assertIsNone(lookup_output)
                self.assertEqual(audit.get("time"), "0")


class WriteFailures(unittest.TestCase):
    def test_full_device(self):
        for arguments in (["--list"], ["--format=json"], ["classify"], ["--format=junit"]):
            with open("/dev/full", "wb") as full:
                completed = run(*arguments, stdout=full)
            self.assertEqual(completed.returncode, 101, arguments)
            self.assertEqual(completed.stderr, b'error: io error when listing tests: Os { code: 28, kind: StorageFull, '
                                               b'message: "No space left on device" }\n', arguments)

    def test_closed_pipe_with_broken_pipe_signals_ignored(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            # The interpreter ignores SIGPIPE; the program inherits that.
            completed = subprocess.run([PROGRAM, "--list"], stdout=write_end, stderr=subprocess.PIPE,
                                       restore_signals=False)
        finally:
            os.close(write_end)
        self.assertEqual(completed.returncode, 101)
        self.assertEqual(completed.stderr, b'error: io error when listing tests: Os { code: 32, kind: BrokenPipe, '
                                           b'message: "Broken pipe" }\n')


if __name__ == "__main__":
    unittest.main(verbosity=2)
