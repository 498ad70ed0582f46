/*
 * Wraps canned SOAP bodies in a full reply envelope that binds the envelope namespace to "S" and
 * the test service namespaces to "v" and "o".
 */
#include "support/soapenvelope.h"

#include "support/clientsettings.h"

namespace testsupport {

std::string envelope(const std::string &body, const std::string &header, const std::string &envelopeNs)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<S:Envelope xmlns:S=\"" + envelopeNs + "\""
                      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                      " xmlns:v=\"" + VekNs + "\" xmlns:o=\"" + OrdNs + "\">";
    // With an empty header string, no Header element is written at all.
    if (!header.empty())
        xml += "<S:Header>" + header + "</S:Header>";
    xml += "<S:Body>" + body + "</S:Body></S:Envelope>";
    return xml;
}

} // namespace testsupport
