// The installation id: 32 lowercase hexadecimal digits (a random 128-bit value) kept in the
// preferences store under "UUID". Read once and cached; when the store has none (or an empty
// one) a new id is made from OpenSSL's RAND_bytes, stored and saved.
//
// The channel SDK bridge will own this value as `SDK.UUID`; until it exists, the step and
// exception reports and Helper.GetInstallationUUID read it here. Without an open store the id
// is kept in memory only (with a warning line), so a later start makes a new one.
// Frame thread only.
#pragma once

#include <string>

namespace lt {

std::string InstallationUUID();
// Forgets the cached value (the next call reads the store again); for tests and store changes.
void ForgetInstallationUUID();
// A fresh random id in the stored form.
std::string NewInstallationUUID();

}  // namespace lt
