// Serializer of xsd:dateTime over a 64-bit count of seconds since
// 1970-01-01 00:00:00 UTC (the type xsd__dateTime of canteen_services.h).
// The runtime's own serializer works on time_t, which is 32 bits on some of
// the platforms the terminal runs on and ends in January 2038. The written
// form is the runtime's ("2024-12-15T08:06:40Z", always UTC); the reader takes
// the same lexical forms the runtime takes: extended or basic date, optional
// time, fraction and zone; a value without a zone is local time.
#include "canteenH.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>

namespace {

constexpr int64_t SecondsPerDay = 86400;

int64_t floorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar
// (month 1..12; a day outside the month runs on into the next).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t &y, int &m, int &d)
{
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// Seconds since the epoch of a broken-down UTC time whose fields may lie
// outside their ranges (they carry over, as timegm does).
int64_t fieldsToSeconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second)
{
    year += floorDiv(month - 1, 12);
    month = month - 1 - floorDiv(month - 1, 12) * 12 + 1;
    return (daysFromCivil(year, month, 1) + day - 1) * SecondsPerDay + hour * 3600 + minute * 60 + second;
}

// Offset of local time from UTC at the moment t, in seconds. Moments a
// 32-bit time_t cannot hold take the offset of the nearest one it can.
int64_t localOffsetAt(int64_t t)
{
    constexpr int64_t lo = std::numeric_limits<time_t>::min();
    constexpr int64_t hi = std::numeric_limits<time_t>::max();
    const time_t clamped = static_cast<time_t>(t < lo ? lo : (t > hi ? hi : t));
    std::tm tm{};
    if (!localtime_r(&clamped, &tm))
        return 0;
    return fieldsToSeconds(tm.tm_year + 1900LL, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec) - clamped;
}

// Reads a run of decimal digits; false when there is none or it is too long
// to be a date field.
bool readDigits(const char *&s, int64_t &value, int &count)
{
    value = 0;
    count = 0;
    while (std::isdigit(static_cast<unsigned char>(*s))) {
        if (++count > 9)
            return false;
        value = value * 10 + (*s++ - '0');
    }
    return count > 0;
}

bool readTwoDigitField(const char *&s, int64_t &value)
{
    int count = 0;
    return readDigits(s, value, count) && count <= 2;
}

bool parseDateTime(const char *s, int64_t &result)
{
    int64_t year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int count = 0;
    bool negativeYear = false;
    if (*s == '-') {
        negativeYear = true;
        ++s;
    }
    int64_t run = 0;
    if (!readDigits(s, run, count))
        return false;
    bool basic = false;
    if (*s == '-') {
        year = run;
        ++s;
        if (!readTwoDigitField(s, month) || *s++ != '-' || !readTwoDigitField(s, day))
            return false;
    } else if (count == 8) {
        basic = true;
        year = run / 10000;
        month = run / 100 % 100;
        day = run % 100;
    } else {
        return false;
    }
    if (negativeYear)
        year = -year;

    if (*s == 'T' || *s == ' ') {
        ++s;
        if (!readDigits(s, run, count))
            return false;
        if (*s == ':' && count <= 2) {
            hour = run;
            ++s;
            if (!readTwoDigitField(s, minute))
                return false;
            if (*s == ':') {
                ++s;
                if (!readTwoDigitField(s, second))
                    return false;
            }
        } else if (basic && (count == 4 || count == 6)) {
            if (count == 4)
                run *= 100;
            hour = run / 10000;
            minute = run / 100 % 100;
            second = run % 100;
        } else {
            return false;
        }
        if (*s == '.' || *s == ',') {
            ++s;
            if (!std::isdigit(static_cast<unsigned char>(*s)))
                return false;
            while (std::isdigit(static_cast<unsigned char>(*s)))
                ++s; // fractions of a second are dropped
        }
    }

    const int64_t asUtc = fieldsToSeconds(year, month, day, hour, minute, second);
    if (*s == 'Z') {
        ++s;
        result = asUtc;
    } else if (*s == '+' || *s == '-') {
        const int64_t sign = *s++ == '-' ? -1 : 1;
        int64_t zh = 0, zm = 0;
        if (!readDigits(s, run, count))
            return false;
        if (count == 4) {
            zh = run / 100;
            zm = run % 100;
        } else if (count <= 2) {
            zh = run;
            if (*s == ':') {
                ++s;
                if (!readTwoDigitField(s, zm))
                    return false;
            }
        } else {
            return false;
        }
        result = asUtc - sign * (zh * 3600 + zm * 60);
    } else {
        // No zone: local time. The offset is taken at the resulting moment,
        // so a value on the other side of a daylight-saving switch is right.
        const int64_t first = asUtc - localOffsetAt(asUtc);
        result = asUtc - localOffsetAt(first);
    }
    while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    return *s == '\0';
}

} // namespace

void soap_default_xsd__dateTime(struct soap *soap, LONG64 *a)
{
    (void)soap;
    *a = 0;
}

const char *soap_xsd__dateTime2s(struct soap *soap, LONG64 a)
{
    const int64_t days = floorDiv(a, SecondsPerDay);
    const int64_t secondOfDay = a - days * SecondsPerDay;
    int64_t year = 0;
    int month = 0, day = 0;
    civilFromDays(days, year, month, day);
    std::snprintf(soap->tmpbuf, sizeof(soap->tmpbuf), "%s%04lld-%02d-%02dT%02d:%02d:%02dZ",
                  year < 0 ? "-" : "", static_cast<long long>(year < 0 ? -year : year), month, day,
                  static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                  static_cast<int>(secondOfDay % 60));
    return soap->tmpbuf;
}

int soap_out_xsd__dateTime(struct soap *soap, const char *tag, int id, const LONG64 *a, const char *type)
{
    if (soap_element_begin_out(soap, tag, soap_embedded_id(soap, id, a, SOAP_TYPE_xsd__dateTime), type)
        || soap_send(soap, soap_xsd__dateTime2s(soap, *a)))
        return soap->error;
    return soap_element_end_out(soap, tag);
}

int soap_s2xsd__dateTime(struct soap *soap, const char *s, LONG64 *a)
{
    if (!s)
        return soap->error;
    while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    if (!*s)
        return soap->error = SOAP_EMPTY;
    int64_t value = 0;
    if (!parseDateTime(s, value))
        return soap->error = SOAP_TYPE;
    *a = value;
    return SOAP_OK;
}

LONG64 *soap_in_xsd__dateTime(struct soap *soap, const char *tag, LONG64 *a, const char *type)
{
    if (soap_element_begin_in(soap, tag, 0, nullptr))
        return nullptr;
    if (*soap->type && soap_match_tag(soap, soap->type, type) && soap_match_tag(soap, soap->type, ":dateTime")) {
        soap->error = SOAP_TYPE;
        return nullptr;
    }
    a = static_cast<LONG64 *>(soap_id_enter(soap, soap->id, a, SOAP_TYPE_xsd__dateTime, sizeof(LONG64),
                                            nullptr, nullptr, nullptr, nullptr));
    if (!a)
        return nullptr;
    if (*soap->href != '#') {
        const int err = soap_s2xsd__dateTime(soap, soap_value(soap), a);
        if ((soap->body && soap_element_end_in(soap, tag)) || err)
            return nullptr;
    } else {
        a = static_cast<LONG64 *>(soap_id_forward(soap, soap->href, a, 0, SOAP_TYPE_xsd__dateTime,
                                                  SOAP_TYPE_xsd__dateTime, sizeof(LONG64), 0, nullptr, nullptr));
        if (soap->body && soap_element_end_in(soap, tag))
            return nullptr;
    }
    return a;
}
