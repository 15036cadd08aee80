#!/usr/bin/env python3
"""Drives a running Audacity through its scripting pipe (mod-script-pipe): each argument is one command, sent in
turn; each reply is printed, and the first that does not end "BatchCommand finished: OK" ends the run with status 1.
Audacity must be ready to answer (its project window up): a command sent while it starts can go unanswered.
  audacity.py 'Import2: Filename="in.wav"' 'SelectAll:' ...
"""

import os
import sys
import time

TO = f"/tmp/audacity_script_pipe.to.{os.getuid()}"
FROM = f"/tmp/audacity_script_pipe.from.{os.getuid()}"


def main():
    for _ in range(300):
        if os.path.exists(TO) and os.path.exists(FROM):
            break
        time.sleep(0.1)
    else:
        sys.exit("Audacity opened no scripting pipe")

    with open(TO, "w") as to, open(FROM) as replies:
        for command in sys.argv[1:]:
            to.write(command + "\n")
            to.flush()
            reply = []
            while True:
                line = replies.readline()
                if line == "":
                    sys.exit(f"Audacity closed its pipe after '{command}'")
                if line == "\n" and reply:
                    break
                reply.append(line.rstrip("\n"))
            print(f"{command}: {reply[-1]}")
            if reply[-1] != "BatchCommand finished: OK":
                print("\n".join(reply))
                sys.exit(1)


if __name__ == "__main__":
    main()
