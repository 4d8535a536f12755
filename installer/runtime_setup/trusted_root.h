// The one root that the installer's certificates must lead to. What ships
// pins Microsoft's own roots, by the system's Microsoft-root policy
// (trusted_root_microsoft.cpp); a test build of the step pins its test root
// instead and is never shipped. Trusting a root in the system's store does
// not make it this root.
#pragma once

#include <windows.h>

#include <wincrypt.h>

namespace corvanel::installer {

// How a refusal names the root: "its certificates do not lead to <name>".
extern const char trusted_root_name[];

// Whether the chain's first simple chain ends in the pinned root.
bool leads_to_trusted_root(PCCERT_CHAIN_CONTEXT chain);

}  // namespace corvanel::installer
