#pragma once
// Shared pieces of the SOAP client tests: settings with known namespaces and
// short time-outs, envelopes around canned reply bodies, and reading a reply
// from memory through a stub's receive half.
#include "client/client_settings.h"
#include "client/soap_context.h"
#include "client/soap_stubs.h"

#include <sstream>
#include <string>

namespace clienttest {

inline const std::string VekNs = "http://vek.test.invalid/";
inline const std::string OrdNs = "http://ord.test.invalid/";
inline const std::string Soap11Ns = "http://schemas.xmlsoap.org/soap/envelope/";
inline const std::string Soap12Ns = "http://www.w3.org/2003/05/soap-envelope";

// Puts the test settings in force (namespaces above, hosts 127.0.0.1,
// 1 s time-outs, a token and salts) and restores the previous ones.
class ScopedSettings
{
public:
    ScopedSettings();
    explicit ScopedSettings(const client::ClientSettings &settings);
    ~ScopedSettings();
    static client::ClientSettings testSettings();

private:
    client::ClientSettings m_saved;
};

// A reply envelope around the body's content (and a header when given). The
// services' namespaces are bound to the prefixes "v" (Vek) and "o" (Ord),
// unlike the ns1/ns2 the client writes, so that matching by URI is tested.
std::string envelope(const std::string &body, const std::string &header = {},
                     const std::string &envelopeNs = Soap11Ns);

// Contents of a file below tests/client/.
std::string testFile(const std::string &relativePath);

// Runs a receive half over the bytes (an HTTP response or a bare envelope)
// as if they came from the server; returns the stub's result code.
template <typename Response, typename Receive>
int readReply(struct soap *soap, const std::string &bytes, Receive receive, Response &response)
{
    std::istringstream in(bytes);
    soap->is = &in;
    const int rc = receive(soap, response);
    soap->is = nullptr;
    return rc;
}

} // namespace clienttest
