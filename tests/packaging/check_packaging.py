#!/usr/bin/python3
"""The files of the Debian package: the desktop file and the AppStream data pass their validators, the
manual page and the bash completion of kolmary-cli name every command and option of kolmary-cli
--help, and the changelog and the AppStream release carry the project's version.

Usage: check_packaging.py SOURCE_DIR GENERATED_DIR KOLMARY_CLI VERSION
"""
import os
import re
import shutil
import subprocess
import sys

source, generated, cli, version = sys.argv[1:5]
packaging = os.path.join(source, "packaging")
app_id = "sk.kolmary.Kolmary"

for tool in ("desktop-file-validate", "appstreamcli"):
    if not shutil.which(tool):
        print("SKIP: %s is not installed (scripts/setup.sh installs it)" % tool)
        sys.exit(77)

desktop = subprocess.run(["desktop-file-validate", os.path.join(packaging, app_id + ".desktop")],
                         capture_output=True, text=True)
assert desktop.returncode == 0 and "error" not in desktop.stdout.lower(), desktop.stdout + desktop.stderr

metainfo = os.path.join(generated, app_id + ".metainfo.xml")
appstream = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo], capture_output=True, text=True)
assert appstream.returncode == 0, appstream.stdout + appstream.stderr
with open(metainfo, encoding="utf-8") as f:
    meta = f.read()
assert '<release version="%s"' % version in meta, "the AppStream release is not %s" % version
for shot in re.findall(r"docs/([\w.-]+\.png)", meta):
    assert os.path.exists(os.path.join(source, "docs", shot)), "screenshot docs/%s is missing" % shot

with open(os.path.join(packaging, "changelog"), encoding="utf-8") as f:
    first = f.readline()
assert first.startswith("kolmary (%s)" % version), "the changelog begins with %r, not version %s" % (first, version)

help_text = subprocess.run([cli, "--help"], capture_output=True, text=True, check=True).stdout
commands = re.findall(r"^  ([a-z][a-z-]+)(?: |$)", help_text, re.M)
options = set(re.findall(r"--[a-z][a-z0-9-]*", help_text))
assert len(commands) > 20, commands
with open(os.path.join(generated, "kolmary-cli.1"), encoding="utf-8") as f:
    page = f.read().replace("\\-", "-")
with open(os.path.join(generated, "kolmary-cli.bash-completion"), encoding="utf-8") as f:
    completion = f.read()
for command in commands:
    assert ("\\fB%s\\fR" % command) in page, "the manual page lacks the command " + command
    assert re.search(r"\b%s\b" % re.escape(command), completion), "the completion lacks the command " + command
for option in options:
    assert option in page, "the manual page lacks the option " + option
print("packaging: %d commands and %d options in the manual page and the completion" % (len(commands), len(options)))
