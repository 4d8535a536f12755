#!/usr/bin/python3
"""Makes the signed update feed for a setup program, for the service's
release pipeline: the manifest (version, the setup program's address, size
and SHA-256, an expiry, optionally a minimum version and a rollout share)
and its ECDSA P-256 signature, in the form the program checks
(src/update/signed_feed.h). The private key (PEM) comes from the
environment variable CORVANEL_UPDATE_PRIVATE_KEY and goes to openssl through
a pipe: never on a command line, never in a file.

  CORVANEL_UPDATE_PRIVATE_KEY="$(cat update-private.pem)" \\
  scripts/make-update-feed.py --setup corvanel-setup.exe --version 0.1.1 \\
      --url https://<api host>/app/updates/corvanel-setup-0.1.1.exe \\
      --expires-in-days 30 [--minimum-version 0.1.0] [--rollout 0.25] \\
      --output windows-x64.json
"""

import argparse
import hashlib
import json
import os
import re
import subprocess
import sys
import time

SIGNING_CONTEXT = b"corvanel update manifest 1\n"
VERSION = re.compile(r"(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?")


def der_integers(der):
    """r and s of a DER ECDSA signature."""
    if der[0] != 0x30:
        raise ValueError("not a DER signature")
    at = 2 if der[1] < 0x80 else 3
    values = []
    for _ in range(2):
        if der[at] != 0x02:
            raise ValueError("not a DER signature")
        length = der[at + 1]
        values.append(int.from_bytes(der[at + 2:at + 2 + length], "big"))
        at += 2 + length
    return values


def sign(message, private_key):
    """r then s, 32 bytes each, of openssl's ECDSA signature over SHA-256."""
    read_key, write_key = os.pipe()
    with subprocess.Popen(["openssl", "dgst", "-sha256", "-sign", f"/dev/fd/{read_key}"],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          pass_fds=[read_key]) as openssl:
        os.close(read_key)
        with os.fdopen(write_key, "wb") as key:
            key.write(private_key.encode())
        der, errors = openssl.communicate(message)
    if openssl.returncode != 0:
        sys.exit("make-update-feed: openssl could not sign: " + errors.decode(errors="replace").strip())
    r, s = der_integers(der)
    return r.to_bytes(32, "big") + s.to_bytes(32, "big")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--setup", required=True, help="the setup program to publish")
    parser.add_argument("--version", required=True, help="the version it installs")
    parser.add_argument("--url", required=True, help="the https address it is published at")
    expiry = parser.add_mutually_exclusive_group(required=True)
    expiry.add_argument("--expires-in-days", type=float)
    expiry.add_argument("--expires", type=int, help="seconds since 1970-01-01 UTC")
    parser.add_argument("--minimum-version")
    parser.add_argument("--rollout", type=float, help="the share of installations that take it, 0 to 1")
    parser.add_argument("--platform", default="windows-x64")
    parser.add_argument("--output", required=True)
    arguments = parser.parse_args()

    private_key = os.environ.get("CORVANEL_UPDATE_PRIVATE_KEY", "")
    if not private_key:
        sys.exit("make-update-feed: set CORVANEL_UPDATE_PRIVATE_KEY to the private key (PEM)")
    for version in filter(None, (arguments.version, arguments.minimum_version)):
        if not VERSION.fullmatch(version):
            sys.exit(f"make-update-feed: {version!r} is not a semantic version")
    if not arguments.url.startswith("https://"):
        sys.exit("make-update-feed: the setup program's address must be an https address")
    if arguments.rollout is not None and not 0 <= arguments.rollout <= 1:
        sys.exit("make-update-feed: the rollout share is a number from 0 to 1")

    setup = open(arguments.setup, "rb").read()
    expires = arguments.expires if arguments.expires is not None else \
        int(time.time() + arguments.expires_in_days * 86400)
    manifest = {"platform": arguments.platform, "version": arguments.version,
                "setup": {"url": arguments.url, "size": len(setup), "sha256": hashlib.sha256(setup).hexdigest()},
                "expires": expires}
    if arguments.minimum_version:
        manifest["minimumVersion"] = arguments.minimum_version
    if arguments.rollout is not None:
        manifest["rollout"] = arguments.rollout
    text = json.dumps(manifest, ensure_ascii=False, separators=(",", ":"))
    signature = sign(SIGNING_CONTEXT + text.encode(), private_key)
    with open(arguments.output, "w", encoding="utf-8") as output:
        json.dump({"manifest": text, "signature": signature.hex()}, output, ensure_ascii=False)
        output.write("\n")


if __name__ == "__main__":
    main()
