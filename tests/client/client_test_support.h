#pragma once
// Shared pieces of the SOAP client tests: the test settings, envelopes and
// loopback server of tests/support, files below tests/client/, and reading a
// reply from memory through a stub's receive half.
#include "client/client_settings.h"
#include "client/soap_context.h"
#include "client/soap_stubs.h"
#include "support/clientsettings.h"
#include "support/loopbackhttpserver.h"
#include "support/soapenvelope.h"

#include <sstream>
#include <string>

namespace clienttest {

using namespace testsupport;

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
