// Checks every setting at start, so a bad value stops the run before the first frame instead
// of failing later where it is read (a bad scramble used to surface only at Connect).
#pragma once

#include <string>
#include <vector>

namespace lt::app {

// Throws std::invalid_argument naming the key for a known key whose value has the wrong form
// or is out of range. Returns one warning per unknown key, naming the nearest known key.
std::vector<std::string> CheckSettings();

// The known key nearest to `key` by edit distance, or "" when none is close.
std::string NearestKnownKey(const std::string& key);

}  // namespace lt::app
