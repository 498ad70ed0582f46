// The inputs that do not come over the reader line: the bar-code scanner's
// box, the test buttons, and the conversion the issue applies to a code.
#include "chipinput_fixture.h"

using namespace imealtor_unit;

TEST_F(ChipInputTest, ScannerBoxGivesTheCodeOnceComplete)
{
    const struct {
        const char *keys;
        QString typed;
        QByteArray cip; // empty: the box keeps what was typed, nothing is issued
    } cases[] = {
        {"BarScanner=1\nBarNumber=13\n", QStringLiteral("12345^&*()ABC"), "67890ABC"},
        {"BarScanner=1\nBarNumber=13\n", QStringLiteral("12345678A9B0C"), "ABC"},
        {"BarScanner=1\nBarNumber=8\n", QStringLiteral("12ab56CD"), "12ab56CD"},
        {"BarScanner=1\nBarNumber=8\n", QStringLiteral("1234567"), ""},
        {"BarScanner=1\nBarNumber=12\n", QStringLiteral("12345^&*()ABC"), ""},
        {"BarScanner=0\nBarNumber=13\n", QStringLiteral("12345^&*()ABC"), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys + c.typed.toStdString());
        start(c.keys);
        // The scanner types one character at a time.
        for (qsizetype i = 0; i < c.typed.size(); ++i) {
            EXPECT_FALSE(form->OnChipTimer->enabled()) << "after " << i << " characters";
            form->EditScanner->insert(c.typed.mid(i, 1));
        }
        EXPECT_EQ(takeArmed(), !c.cip.isEmpty());
        EXPECT_EQ(cip(), c.cip);
        EXPECT_EQ(form->EditScanner->text(), c.cip.isEmpty() ? c.typed : QString());
    }
}

TEST_F(ChipInputTest, TestButtonsIssueTheirChips)
{
    start("Cip1=11111111\nCip2=2222AAAA\nCip3=3333\n");
    const std::pair<QPushButton *, QByteArray> buttons[] = {
        {form->ButtonCip1, "11111111"}, {form->ButtonCip2, "2222AAAA"}, {form->ButtonCip3, "3333"}};
    for (const auto &[button, chip] : buttons) {
        button->click();
        EXPECT_EQ(cip(), chip);
        EXPECT_TRUE(takeArmed());
        EXPECT_FALSE(ManualCip); // the configured conversion still applies
    }
    EXPECT_TRUE(reader.readAvailable().isEmpty());
}

TEST_F(ChipInputTest, ConvertHexToDecRewritesCip)
{
    start();
    const std::pair<std::string, std::string> cases[] = {
        {"00123456", "01813398"},
        {"FFFFFFFF", "25565535"},
        // Not hexadecimal: left as it is.
        {"Špatný PIN", "Špatný PIN"},
        {"", ""},
    };
    for (const auto &[before, after] : cases) {
        soap_unit::Cip = before;
        form->ConvertHexToDec();
        EXPECT_EQ(soap_unit::Cip, after) << before;
    }
}
