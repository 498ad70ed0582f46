#include "client_test_support.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace clienttest {

client::ClientSettings ScopedSettings::testSettings()
{
    client::ClientSettings s;
    s.token = "1234567890123456";
    s.prefixSalt = "Pr3f1xSalt";
    s.suffixSalt = "SuffixSaltText";
    s.vekNamespace = VekNs;
    s.ordNamespace = OrdNs;
    s.vekHost = "127.0.0.1";
    s.ordHost = "127.0.0.1";
    s.connectTimeoutS = 1;
    s.sendTimeoutS = 1;
    s.receiveTimeoutS = 1;
    return s;
}

ScopedSettings::ScopedSettings() : ScopedSettings(testSettings()) { }

ScopedSettings::ScopedSettings(const client::ClientSettings &settings)
    : m_saved(client::clientSettings())
{
    client::setClientSettings(settings);
}

ScopedSettings::~ScopedSettings()
{
    client::setClientSettings(m_saved);
}

std::string envelope(const std::string &body, const std::string &header, const std::string &envelopeNs)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<S:Envelope xmlns:S=\"" + envelopeNs + "\""
                      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                      " xmlns:v=\"" + VekNs + "\" xmlns:o=\"" + OrdNs + "\">";
    if (!header.empty())
        xml += "<S:Header>" + header + "</S:Header>";
    xml += "<S:Body>" + body + "</S:Body></S:Envelope>";
    return xml;
}

std::string testFile(const std::string &relativePath)
{
    const std::string path = std::string(CLIENT_TEST_FILES) + "/" + relativePath;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace clienttest
