// xsd:dateTime over 64-bit seconds: the runtime's written form for every
// time a 32-bit count can hold, and times after January 2038 on the wire.
#include "client_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

using namespace clienttest;

namespace {

// The local-time rows are written for this zone.
class PragueTime
{
public:
    PragueTime()
    {
        const char *tz = std::getenv("TZ");
        m_had = tz != nullptr;
        if (m_had)
            m_saved = tz;
        setenv("TZ", "Europe/Prague", 1);
        tzset();
    }
    ~PragueTime()
    {
        if (m_had)
            setenv("TZ", m_saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_saved;
};

} // namespace

TEST(DateTime, writesTheRuntimesFormAndTimesAfter2038)
{
    client::SoapContext soap;
    const struct {
        xsd__dateTime seconds;
        const char *text;
    } rows[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {1734250000, "2024-12-15T08:06:40Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {2147483647, "2038-01-19T03:14:07Z"},
        {2147483648, "2038-01-19T03:14:08Z"},
        {2200000000, "2039-09-18T23:06:40Z"},
        {4107542400, "2100-03-01T00:00:00Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_STREQ(soap_xsd__dateTime2s(soap.get(), row.seconds), row.text);
        if (sizeof(time_t) == 8 || (row.seconds >= INT32_MIN && row.seconds <= INT32_MAX)) {
            // The runtime's own serializer, where time_t holds the value.
            EXPECT_STREQ(soap_dateTime2s(soap.get(), static_cast<time_t>(row.seconds)), row.text);
        }
        xsd__dateTime back = 0;
        EXPECT_EQ(soap_s2xsd__dateTime(soap.get(), row.text, &back), SOAP_OK);
        EXPECT_EQ(back, row.seconds);
    }
}

TEST(DateTime, readsTheLexicalForms)
{
    const PragueTime zone;
    client::SoapContext soap;
    const struct {
        const char *text;
        int code;
        xsd__dateTime seconds;
    } rows[] = {
        {"2024-12-15T08:06:40Z", SOAP_OK, 1734250000},
        {"2024-12-15T08:06:40.123Z", SOAP_OK, 1734250000},
        {"2024-12-15T09:06:40+01:00", SOAP_OK, 1734250000},
        {"2024-12-15T06:36:40-0130", SOAP_OK, 1734250000},
        {"20241215T080640Z", SOAP_OK, 1734250000},
        {" 2024-12-15T08:06:40Z ", SOAP_OK, 1734250000},
        {"2024-12-15T09:06:40", SOAP_OK, 1734250000},      // local time, winter
        {"2024-07-15T10:06:40", SOAP_OK, 1721030800},      // local time, summer
        {"2024-12-15", SOAP_OK, 1734217200},               // local midnight
        {"2040-01-01T12:00:00+02:00", SOAP_OK, 2209024800},
        {"2024-13-01T00:00:00Z", SOAP_OK, 1735689600},     // carries over like the runtime
        {"", SOAP_EMPTY, 0},
        {"abc", SOAP_TYPE, 0},
        {"2024-12-15T08:06:40+01:00junk", SOAP_TYPE, 0},
        {"2024-12-15T", SOAP_TYPE, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        soap->error = SOAP_OK;
        xsd__dateTime value = 0;
        EXPECT_EQ(soap_s2xsd__dateTime(soap.get(), row.text, &value), row.code);
        if (row.code == SOAP_OK) {
            EXPECT_EQ(value, row.seconds);
            if (sizeof(time_t) == 8) {
                // The same reading as the runtime's own serializer.
                soap->error = SOAP_OK;
                time_t runtime = 0;
                EXPECT_EQ(soap_s2dateTime(soap.get(), row.text, &runtime), SOAP_OK);
                EXPECT_EQ(static_cast<xsd__dateTime>(runtime), value);
            }
        }
    }
}
