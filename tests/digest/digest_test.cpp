// Request digest and number formatting: the server recomputes every digest
// from the same text, so one wrong character refuses every request.
#include "client/client_settings.h"
#include "client/digest.h"
#include "support/clientsettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::TestToken;

// The test client settings in force; the digests below are those of their
// salts, prefix "Ab12Cd34Ef" and suffix "AbcdefGhijklMn".
class DigestTest : public ::testing::Test
{
private:
    // Each DigestTest test gets its own instance as a fixture member, built before the test body
    // and destroyed after it; the TEST cases below without the fixture do not have it.
    testsupport::ScopedClientSettings m_settings;
};

// In milliseconds mode the value is taken as seconds and formatted times 1000, so 7 gives "7,000"
// and 12345 gives "12,345,000"; a negative value keeps its sign before the first group.
TEST(FormatThousands, GroupsByThreeFromTheRight)
{
    struct Case {
        bool milliseconds;
        // Held as int64_t so values from 2147483648 upward, past the 32-bit range, can be listed.
        int64_t value;
        const char *text;
    };
    const Case cases[] = {
        {false, 0, "0"},
        {false, 999, "999"},
        {false, 1000, "1,000"},
        {false, 12345, "12,345"},
        {false, 123456, "123,456"},
        {false, 1234567, "1,234,567"},
        {false, 2147483647, "2,147,483,647"},
        {false, -1234, "-1,234"},
        {true, 0, "0,000"},
        {true, 7, "7,000"},
        {true, 12345, "12,345,000"},
        {true, 1734250000, "1,734,250,000,000"},
        // A request time after 19 January 2038 still has its full text.
        {true, 2147483648, "2,147,483,648,000"},
        {true, 4102444800, "4,102,444,800,000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // One loop serves both formatters; the case's flag picks which one is checked against the
        // text.
        EXPECT_EQ(c.milliseconds ? format_ms_thousands(c.value) : format_thousands(c.value),
                  c.text);
    }
}

TEST(Sha256Hex, MatchesKnownVectors)
{
    struct Case {
        std::string text;
        const char *digest;
    };
    // The cases cover empty input, a block boundary, a million bytes, multi-byte UTF-8 and an
    // embedded zero byte, so length handling and padding are both exercised.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // UTF-8 bytes as held, no terminator.
        {"Strávník Čestmír Žluťoučký",
         "40a5ef99485adc001afcfb173d6f37231defe601fcc55faa790863cd30687069"},
        // A zero byte inside the text is hashed like any other.
        {std::string("a\0b", 3),
         "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
    };
    for (const Case &c : cases) {
        // The trace is cut to 40 characters so the million-character case does not flood a failure
        // message.
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(sha256_hex(c.text), c.digest);
    }
}

TEST_F(DigestTest, SaltsJoinTheTextWithNothingBetween)
{
    // Each digest is of the salt and "x" joined directly, prefix salt first in one and suffix salt
    // last in the other; any separator would change the digest.
    EXPECT_EQ(sha256_hex_salt_prefix("x"),
              "240ea43f70524472609f4a01e7c0ee17eeb081b5083181271eea0bfeb2e71c50");
    EXPECT_EQ(sha256_hex_salt_suffix("x"),
              "828d4e305589f5bcd418eca04846d271fca9b258044ea6556f7b776749b3c422");
}

TEST_F(DigestTest, LongInputIsHashedWhole)
{
    // Ten salt characters plus 999,990 text characters of "a" make the
    // million-"a" vector, so nothing of the text may be cut.
    client::ClientSettings s = client::clientSettings();
    // The settings in force are copied, changed and written back whole, so only the prefix salt
    // differs from the test settings.
    s.prefixSalt = std::string(10, 'a');
    client::setClientSettings(s);
    EXPECT_EQ(sha256_hex_salt_prefix(std::string(999990, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(DigestText, EachOperationJoinsItsPartsInOrder)
{
    // 1734250000 is formatted as milliseconds, "1,734,250,000,000", in every text; created + 86400
    // gives "1,734,336,400,000".
    const int64_t created = 1734250000;
    struct Case {
        const char *operation;
        std::string text;
        const char *expected;
    };
    // Each expected text is the plain concatenation of its parts: an empty chip or diner token
    // adds nothing, the setOrd amount is grouped by three only from 1000 up, and the unsigned
    // terminal number is written without separators.
    const Case cases[] = {
        {"getOrd", getOrdDigestText("123456", 7, TestToken, created),
         "12345671234567890123456" "1,734,250,000,000"},
        {"getOrd without chip", getOrdDigestText("", 7, TestToken, created),
         "71234567890123456" "1,734,250,000,000"},
        {"setOrd below 1000", setOrdDigestText(999, 12, TestToken, created),
         "999" "12" "1234567890123456" "1,734,250,000,000"},
        {"setOrd", setOrdDigestText(1234567, 12, TestToken, created),
         "1,234,567" "12" "1234567890123456" "1,734,250,000,000"},
        {"terminal number unsigned, no separators", getMealsDigestText(4000000000u, TestToken, created),
         "4000000000" "1234567890123456" "1,734,250,000,000"},
        {"getMealsDate", getMealsDateDigestText(3, created + 86400, TestToken, created),
         "3" "1,734,336,400,000" "1234567890123456" "1,734,250,000,000"},
        {"getSearchList", getSearchListDigestText("", "surname", "novák", 3, TestToken, created),
         "surname" "novák" "3" "1234567890123456" "1,734,250,000,000"},
        {"getSearchList after a diner token",
         getSearchListDigestText("tok42", "pin", "1111", 3, TestToken, created),
         "tok42" "pin" "1111" "3" "1234567890123456" "1,734,250,000,000"},
        {"getJidelnicekObjednavky", getJidelnicekObjednavkyDigestText("tok42", "123456", 15),
         "tok42" "123456" "15"},
        {"setObjednavka",
         setObjednavkaDigestText("tok42", "123456", 15, created + 86400, 301, 1, 302, -1),
         "tok42" "123456" "15" "1,734,336,400,000" "301" "1" "302" "-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.operation);
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST_F(DigestTest, GetOrdDigestOfAKnownRequest)
{
    // The whole path at once: the request text is built, then hashed after the prefix salt.
    EXPECT_EQ(sha256_hex_salt_prefix(getOrdDigestText("123456", 7, TestToken, 1734250000)),
              "eff4d77455a5d78831c1d95616d19e7f1908c06de0e087fdf93e8d13d88fd916");
}

TEST_F(DigestTest, TwoThreadsDigestAtOnce)
{
    // The two texts differ in operation, number and time, and are hashed with different salts, so
    // a digest crossing between threads would show as a mismatch.
    const std::string textA = getOrdDigestText("1001", 7, TestToken, 1734250000);
    const std::string textB = setOrdDigestText(70001, 7, TestToken, 1734250001);
    const std::string expectedA = sha256_hex_salt_prefix(textA);
    const std::string expectedB = sha256_hex_salt_suffix(textB);
    // If both expected digests were equal, a thread getting the other thread's result would go
    // unnoticed.
    ASSERT_NE(expectedA, expectedB);

    std::atomic<int> mismatches{0};
    // All three threads spin on this flag before working, so their calls overlap instead of one
    // finishing before the others start.
    std::atomic<bool> go{false};
    const auto run = [&](const std::string &text, const std::string &expected, bool prefix) {
        while (!go.load()) {}
        for (int i = 0; i < 5000; ++i) {
            const std::string d = prefix ? sha256_hex_salt_prefix(text) : sha256_hex_salt_suffix(text);
            if (d != expected)
                ++mismatches;
        }
    };
    std::vector<std::thread> threads;
    // std::thread stores copies of its arguments, so each thread reads its own text and expected
    // digest.
    threads.emplace_back(run, textA, expectedA, true);
    threads.emplace_back(run, textB, expectedB, false);
    // Settings rewritten with the same values meanwhile: a reader must never
    // see a half-written salt.
    threads.emplace_back([&] {
        // Read before the start so the writer keeps writing the same values; every digest must
        // therefore still equal the one computed before the threads began.
        const client::ClientSettings s = client::clientSettings();
        while (!go.load()) {}
        for (int i = 0; i < 2000; ++i)
            client::setClientSettings(s);
    });
    go = true;
    for (std::thread &t : threads)
        t.join();
    // The counter is atomic because both hashing threads may increment it at once.
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
