#pragma once
// The PIN keypad screen on a terminal in PIN mode, against the canteen
// server simulator. Some diners of the issuing data get a PIN here; the
// service PIN is set in the secrets file.
#include "issuing/issuing_fixture.h"

#include "pin_unit.h"
#include "support/tap.h"

#include <QFile>

namespace pintest {

// Novák Jan (chip 1000000001, large portion of meal 1): a PIN with a
// leading zero, which a number would lose.
inline const QString kLeadingZeroPin = QStringLiteral("07319");
// Svobodová Eva (chip 1000000003, small portion of meal 1): twenty digits.
inline const QString kLongPin = QStringLiteral("12345678901234567890");
inline const QString kServicePin = QStringLiteral("246810");

inline QJsonObject pinData()
{
    QJsonObject data = issuingtest::simData();
    QJsonArray diners = data.value(QLatin1String("diners")).toArray();
    const auto withPin = [&](int index, const QString &pin) {
        QJsonObject d = diners.at(index).toObject();
        d.insert(QStringLiteral("pin"), pin);
        diners.replace(index, d);
    };
    withPin(0, kLeadingZeroPin);
    withPin(2, kLongPin);
    data.insert(QStringLiteral("diners"), diners);
    return data;
}

} // namespace pintest

class PinTest : public IssuingTest {
protected:
    void SetUp() override
    {
        IssuingTest::SetUp();
        pin_unit::resetForTest();
        sim.stop();
        ASSERT_NE(sim.start(pintest::pinData()), 0);
    }
    void TearDown() override
    {
        pin.reset();
        IssuingTest::TearDown();
        pin_unit::resetForTest();
    }

    // A terminal with its PIN screen, the service PIN in its secrets file
    // unless told otherwise. In PIN mode the first clock tick has put the PIN
    // screen in front when this returns.
    void startPinTerminal(const QByteArray &terminalKeys = "PinMode=1\n", bool servicePin = true)
    {
        if (servicePin) {
            QFile secrets(appDir() + QStringLiteral("iMealtor-secrets.ini"));
            ASSERT_TRUE(secrets.open(QIODevice::Append));
            secrets.write("ServicePin=" + pintest::kServicePin.toUtf8() + "\n");
        }
        startTerminal(terminalKeys);
        pin = std::make_unique<TFormPin>();
        clock.advance(500);
        commands.calls.clear();
        sim.control(QJsonObject{{"clearRequests", true}});
    }

    // Taps the digit labels of the PIN, one by one.
    void type(const QString &digits)
    {
        for (const QChar c : digits)
            testsupport::tap(pin->digitLabels()[c.digitValue()]);
    }

    // Confirms the PIN; a diner found is issued on the next OnChipTimer tick.
    void confirm()
    {
        testsupport::tap(pin->ImageEnter);
        if (form->OnChipTimer->enabled())
            clock.advance(10);
    }
    // Confirms a PIN the server knows, for a test that goes on to look at
    // the diner's issue: a search without a reply finds nobody, and the test
    // would otherwise fail on the result of an issue that never ran.
    ::testing::AssertionResult confirmFound()
    {
        testsupport::tap(pin->ImageEnter);
        if (!form->OnChipTimer->enabled())
            return ::testing::AssertionFailure() << "the PIN search found nobody (no reply from the server?)";
        clock.advance(10);
        return ::testing::AssertionSuccess();
    }

    // The getSearchList requests the server received: their search values.
    QStringList searchedValues()
    {
        static const QRegularExpression value(QStringLiteral("<value>([^<]*)</value>"));
        QStringList out;
        for (const QJsonValue &v : sim.requests()) {
            const QJsonObject r = v.toObject();
            if (r.value(QLatin1String("operation")).toString() != QLatin1String("getSearchList"))
                continue;
            const QString body = r.value(QLatin1String("body")).toString();
            EXPECT_TRUE(body.contains(QStringLiteral("<field>pin</field>"))) << body.toStdString();
            out << value.match(body).captured(1);
        }
        return out;
    }

    std::unique_ptr<TFormPin> pin;
};
