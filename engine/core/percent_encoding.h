// Percent-encoding (RFC 3986) for the addresses and forms the host builds: one encoder, so a
// byte is escaped the same way in a download address, a file:// address and a report's form.
//
// Every byte except the unreserved characters (ALPHA, DIGIT, "-._~") and the bytes the caller
// keeps is written as '%' and two upper-case hexadecimal digits. A space is "%20", never '+'.
#pragma once

#include <string>
#include <string_view>

namespace lt {

// `text` with every byte escaped but the unreserved ones and those in `keep`.
std::string PercentEncode(std::string_view text, std::string_view keep = {});

// One path of an address: each segment between '/' escaped on its own, the '/' kept, so that
// a file name holding ' ', '#', '%' or '?' reaches the server as that name.
inline std::string PercentEncodePath(std::string_view path) { return PercentEncode(path, "/"); }

}  // namespace lt
