#!/bin/sh
# Authenticode-signs a Windows program in place with osslsigncode: the
# certificate and its key from the PKCS#12 file named by
# CORVANEL_SIGNING_PFX, its password from CORVANEL_SIGNING_PASSWORD, and a
# time-stamp from CORVANEL_TIMESTAMP_URL when that is set. The build runs it
# (cmake/CorvanelSigning.cmake) and so does the setup program's compiler for
# the setup and its uninstaller. The password goes to osslsigncode on its
# standard input: never on a command line, never in a file.
#   sign.sh PROGRAM
set -eu
program=$1
: "${CORVANEL_SIGNING_PFX:?the build was configured to sign: set CORVANEL_SIGNING_PFX}"
: "${CORVANEL_SIGNING_PASSWORD:?the build was configured to sign: set CORVANEL_SIGNING_PASSWORD}"
signed="$program.signing"
rm -f "$signed"
set -- sign -pkcs12 "$CORVANEL_SIGNING_PFX" -readpass - -h sha256 -n Corvanel -in "$program" -out "$signed"
if [ -n "${CORVANEL_TIMESTAMP_URL:-}" ]; then
  set -- "$@" -ts "$CORVANEL_TIMESTAMP_URL"
fi
if ! printf '%s' "$CORVANEL_SIGNING_PASSWORD" | osslsigncode "$@" >/dev/null; then
  rm -f "$signed"
  echo "sign.sh: osslsigncode could not sign $program" >&2
  exit 1
fi
mv -f "$signed" "$program"
