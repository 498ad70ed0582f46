// Confirming a PIN on the PIN screen: the search on the canteen server
// simulator, the issue to the diner found, the wrong PIN and the service PIN.
#include "pin_fixture.h"

#include "secrets.h"
#include "platform/timer.h"

using namespace imealtor_unit;
using pin_unit::PinBuffer;

TEST_F(PinTest, FoundPinIsSentWholeAndIssuesThatDinersMeal)
{
    startPinTerminal();
    const struct {
        QString typed;
        const char *chip;
        QString name, size;
        QString setOrd;
    } cases[] = {
        {pintest::kLeadingZeroPin, "1000000001", QStringLiteral("Novák Jan"), QStringLiteral("VELKÁ"),
         QStringLiteral("setOrd(50010)")},
        {pintest::kLongPin, "1000000003", QStringLiteral("Svobodová Eva"), QStringLiteral("MALÁ"),
         QStringLiteral("setOrd(50030)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ASSERT_TRUE(sim.control(QJsonObject{{"clearRequests", true}}));
        reader.readAvailable();
        type(c.typed);
        ASSERT_TRUE(confirmFound());

        EXPECT_EQ(searchedValues(), QStringList{c.typed});
        EXPECT_EQ(serverCalls(), QStringList({"getSearchList", "getOrd", c.setOrd}));
        EXPECT_EQ(soap_unit::Cip, c.chip);

        // The result is on the PIN screen; the PIN is not.
        EXPECT_EQ(pin->LabelName->text(), c.name);
        EXPECT_EQ(pin->LabelMeal->text(), QStringLiteral("1"));
        EXPECT_EQ(pin->LabelSize->text(), c.size);
        EXPECT_EQ(pin->LabelMealName->text(), QStringLiteral("Svíčková"));
        EXPECT_TRUE(pin->LabelZadejPin->isHidden());
        EXPECT_EQ(pin->LabelPin->text(), QStringLiteral("-"));
        EXPECT_TRUE(PinBuffer.isEmpty());
        EXPECT_TRUE(pin->isVisible());

        // Both logs name the chip and never the PIN; neither do the frames.
        const QStringList vydej = logFile(QStringLiteral("Vydej.log"));
        EXPECT_TRUE(vydej.filter(QStringLiteral("Čip: ") + QLatin1String(c.chip)).size() == 1)
            << vydej.join(u'\n').toStdString();
        for (const QString &log : {QStringLiteral("Vydej.log"), QStringLiteral("terminal.log")})
            EXPECT_FALSE(readFile(appDir() + log).contains(c.typed.toUtf8())) << log.toStdString();
        const QByteArray frames = reader.readAvailable();
        EXPECT_FALSE(frames.isEmpty());
        EXPECT_FALSE(frames.contains(c.typed.toLatin1()));
    }
}

// A PIN the server does not know and a search that failed look the same to
// the diner, and nobody is issued.
TEST_F(PinTest, UnknownPinAndFailedSearchBothShowWrongPin)
{
    startPinTerminal();
    const struct {
        const char *what;
        QJsonObject fault;
    } cases[] = {
        {"unknown PIN", {}},
        {"connection refused", {{"mode", "refuse"}, {"count", 1}}},
        {"SOAP fault", {{"mode", "soap11Fault"}, {"count", 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::tap(pin->ImageCancel);
        ASSERT_TRUE(sim.control(QJsonObject{{"clearRequests", true}}));
        if (!c.fault.isEmpty()) {
            ASSERT_TRUE(sim.control(QJsonObject{{"fault", c.fault}}));
        }
        type(QStringLiteral("4242"));
        confirm();

        EXPECT_EQ(pin->LabelZadejPin->text(), pin_unit::WrongPinText);
        EXPECT_FALSE(pin->LabelZadejPin->isHidden());
        EXPECT_EQ(pin->LabelPin->text(), QStringLiteral("-"));
        EXPECT_TRUE(PinBuffer.isEmpty());
        EXPECT_FALSE(form->OnChipTimer->enabled());
        EXPECT_EQ(serverCalls(), QStringList{"getSearchList"});
        EXPECT_FALSE(readFile(appDir() + QStringLiteral("terminal.log")).contains("4242"));
    }
}

// Only a configured service PIN opens the service menu: it is searched for
// nowhere, logged as an entry without its digits, and the PIN screen makes
// way for the menu until the clock tick brings it back.
TEST_F(PinTest, ServicePinOpensTheServiceMenuWithoutASearch)
{
    startPinTerminal();
    const QString entry = QStringLiteral(" - Vstup do servisního menu terminálu");
    const struct {
        const char *what;
        bool configured;
        QString typed;
        bool opensMenu;
    } cases[] = {
        {"the service PIN", true, pintest::kServicePin, true},
        {"its first five digits", true, pintest::kServicePin.left(5), false},
        {"the service PIN and one digit more", true, pintest::kServicePin + QLatin1Char('0'), false},
        {"nothing typed, a service PIN set", true, QString(), false},
        {"nothing typed, no service PIN set", false, QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.configured)
            secrets::setTerminalSecrets({});
        QFile::remove(appDir() + QStringLiteral("terminal.log"));
        ASSERT_TRUE(sim.control(QJsonObject{{"clearRequests", true}}));
        type(c.typed);
        confirm();

        EXPECT_TRUE(PinBuffer.isEmpty());
        EXPECT_EQ(pin->LabelPin->text(), QStringLiteral("-"));
        if (c.opensMenu) {
            EXPECT_TRUE(searchedValues().isEmpty());
            EXPECT_EQ(logMessages(), QStringList{entry});
            EXPECT_FALSE(readFile(appDir() + QStringLiteral("terminal.log")).contains(c.typed.toUtf8()));
            EXPECT_TRUE(pin->isHidden());
            clock.advance(1000);
            EXPECT_TRUE(pin->isVisible());
        } else {
            EXPECT_EQ(searchedValues(), QStringList{c.typed});
            EXPECT_FALSE(logMessages().contains(entry));
            EXPECT_TRUE(pin->isVisible());
        }
    }
}
