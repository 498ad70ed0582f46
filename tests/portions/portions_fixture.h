#pragma once
// The portions screens and the radio on a terminal that talks to the canteen
// server simulator: the issuing screen, porce2, porce and FormRadio made in
// the start-up's order, with a portions overview for today and tomorrow.
#include "issuing/issuing_fixture.h"

#include "porce_unit.h"
#include "porce_unit_2.h"
#include "radio_unit.h"
#include "secrets.h"
#include "service_unit.h"

#include <QColor>

#include <memory>

namespace portionstest {

inline QJsonObject portion(int position, int mealSize, int count, const char *name)
{
    return QJsonObject{{"position", position}, {"mealSize", mealSize}, {"count", count},
                       {"name", QString::fromUtf8(name)}};
}

// Today: kind 1 with counts 1..6 in size codes 0..5, kind 3 in codes 1..4,
// kind 6 (page 2 of the eight kinds), kind 12 and kind 25 (pages 2 and 3 of
// the thirty). Tomorrow: kind 1 only.
inline QJsonObject portions()
{
    QJsonArray today;
    for (int size = 0; size <= 5; ++size)
        today.append(portion(1, size, size + 1, "Svíčková"));
    for (int size = 1; size <= 4; ++size)
        today.append(portion(3, size, size + 6, "Rizoto"));
    today.append(portion(6, 2, 5, "Kuře"));
    today.append(portion(12, 0, 4, "Polévka"));
    today.append(portion(25, 3, 11, "Salát"));
    return QJsonObject{{"today", today}, {"tomorrow", QJsonArray{portion(1, 1, 30, "Guláš")}}};
}

} // namespace portionstest

class PortionsTest : public IssuingTest {
protected:
    void SetUp() override
    {
        IssuingTest::SetUp();
        porce_unit::resetForTest();
        porce_unit_2::resetForTest();
        radio_unit::resetForTest();
        service_unit::TapCodeBuffer.clear();
        sim.stop();
        QJsonObject data = issuingtest::simData();
        data.insert("portions", portionstest::portions());
        ASSERT_NE(sim.start(data), 0);
    }
    void TearDown() override
    {
        radio.reset();
        porce.reset();
        porce2.reset();
        IssuingTest::TearDown();
        service_unit::TapCodeBuffer.clear();
    }

    // The terminal with the given [Terminal] keys (and any further sections)
    // and its portions screens and radio; the commands of their creation are
    // forgotten.
    void startPortions(const QByteArray &keys = {})
    {
        startTerminal(keys);
        porce2 = std::make_unique<Tporce2>();
        porce = std::make_unique<Tporce>();
        radio = std::make_unique<TFormRadio>();
        commands.calls.clear();
    }

    // The issuing screen's tap that leads to the configured portions screen.
    void openPortions()
    {
        form->ImageGreenClick();
        sim.control(QJsonObject{{"clearRequests", true}});
    }

    static bool isRed(const QWidget *w) { return TFormiMealtor::fontColor(w) == QColor(Qt::red); }

    // A server state other than "OK" from now on: the simulator refuses the
    // token of every request.
    void refuseRequests()
    {
        client::ClientSettings s = client::clientSettings();
        m_goodToken = s.token;
        s.token = "1111111111111111";
        client::setClientSettings(s);
    }
    void acceptRequests()
    {
        client::ClientSettings s = client::clientSettings();
        s.token = m_goodToken;
        client::setClientSettings(s);
    }

    std::unique_ptr<Tporce2> porce2;
    std::unique_ptr<Tporce> porce;
    std::unique_ptr<TFormRadio> radio;

private:
    std::string m_goodToken;
};
