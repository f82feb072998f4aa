#!/usr/bin/env python3
"""Copies JSON from standard input to standard output, with each backslash that starts no JSON
escape doubled. Audacity's scripting replies hold other plug-ins' IDs as they are: an ID such as
"art\\_delay\\_mono" is no valid JSON, and a check must not depend on which plug-ins a machine has."""
import re
import sys

text = sys.stdin.read()
sys.stdout.write(re.sub(r"\\(.)", lambda m: m.group(0) if m.group(1) in '"\\/bfnrtu' else "\\\\" + m.group(1),
                        text, flags=re.S))
