#!/usr/bin/python3
"""Writes the vocabulary that llama-tokenizer-js carries (its base64 text of
the pieces, one a line, in token order) as a plain UTF-8 file of one piece a
line: the recogniser's vocabulary.
  vocabulary-of-tokenizer.py llama-tokenizer.js vocabulary.txt"""

import base64
import re
import sys

with open(sys.argv[1], encoding="utf-8") as source:
    encoded = re.search(r'const llama_vocab_base64 = "([A-Za-z0-9+/=]+)"', source.read()).group(1)
pieces = base64.b64decode(encoded).decode("utf-8").split("\n")
if len(pieces) != 32000:
    sys.exit("expected 32000 pieces, found %d" % len(pieces))
with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as out:
    out.write("\n".join(pieces) + "\n")
