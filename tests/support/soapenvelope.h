#pragma once
// Reply envelopes around canned SOAP bodies, as a server would send them.
#include <string>

namespace testsupport {

inline const std::string Soap11Ns = "http://schemas.xmlsoap.org/soap/envelope/";
inline const std::string Soap12Ns = "http://www.w3.org/2003/05/soap-envelope";

// An envelope around the body's content (and a header when given). The test
// service namespaces (VekNs, OrdNs of clientsettings.h) are bound to the
// prefixes "v" (Vek) and "o" (Ord), unlike the ns1/ns2 the client writes, so
// that replies are matched by URI; the envelope itself uses the prefix "S".
std::string envelope(const std::string &body, const std::string &header = {},
                     const std::string &envelopeNs = Soap11Ns);

} // namespace testsupport
