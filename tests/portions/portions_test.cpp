// The counts of both portions screens: what each label shows of a reply, the
// pages and the days, the failure in red, the issuing screen's counters and
// the day label.
#include "portions_fixture.h"

#include "client/soap_unit.h"
#include "support/wholetexts.h"

#include <array>

namespace {

void setRow(int row, const std::array<const char *, 6> &counts, const char *name)
{
    soap_unit::ClientLockGuard lock;
    for (int c = 1; c <= 6; ++c)
        soap_unit::PorceGrid[row][c] = counts[c - 1];
    soap_unit::PorceGrid[row][7] = name;
}

TEST_F(PortionsTest, EachScreenShowsTheSizesAndTotalsOfAKind)
{
    startPortions();
    struct Case {
        std::array<const char *, 6> counts;  // size codes 0..5
        const char *name;
        // Eight kinds: Malá, Střední, Velká as they stand, Dospělá and the
        // total as sums. Thirty kinds: the number label.
        const char *mala, *stredni, *velka, *dospela, *celkem, *thirty;
    };
    const Case cases[] = {
        {{"1", "2", "3", "4", "5", "6"}, "Svíčková", "2", "3", "4", "12", "21", "21 ks"},
        // Counts that are no whole number count as 0 and are shown as sent.
        {{"x", "abc", "3", "2.5", "", "1"}, "Guláš", "abc", "3", "2.5", "1", "4", "4 ks"},
        // So do negative counts and counts above 99999, whose sums once
        // wrapped around ("-6" for six of the largest 64-bit numbers).
        {{"0", "12", "0", "0", "-2", "40"}, "Polévka", "12", "0", "0", "40", "52", "52 ks"},
        {{"9223372036854775807", "9223372036854775807", "9223372036854775807", "9223372036854775807",
          "9223372036854775807", "9223372036854775807"},
         "Knedlíky", "9223372036854775807", "9223372036854775807", "9223372036854775807", "0", "0", "0 ks"},
        {{"99999", "100000", "-1", "99999", "0", "1"}, "Rizoto", "100000", "-1", "99999", "100000", "199999",
         "199999 ks"},
        // A kind without a name has no number on the thirty-kind screen.
        {{"1", "2", "3", "4", "5", "6"}, "", "2", "3", "4", "12", "21", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setRow(1, c.counts, c.name);
        porce->ShowPorce(1);
        EXPECT_EQ(porce->Mala1Num->text(), QString::fromUtf8(c.mala));
        EXPECT_EQ(porce->Stredni1Num->text(), QString::fromUtf8(c.stredni));
        EXPECT_EQ(porce->Velka1Num->text(), QString::fromUtf8(c.velka));
        EXPECT_EQ(porce->Dospela1Num->text(), QString::fromUtf8(c.dospela));
        EXPECT_EQ(porce->Celkem1Num->text(), QString::fromUtf8(c.celkem));
        EXPECT_EQ(porce->Dospela1->text(), QStringLiteral("1 - Dospělá:"));

        porce_unit_2::Porce2Page = 1;
        porce2->ShowPorce();
        EXPECT_EQ(porce2->Druh1->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(porce2->DruhPocet1->text(), QString::fromUtf8(c.thirty));
    }
}

TEST_F(PortionsTest, DayLabelNamesTheDayOfTheReplyInCzech)
{
    struct Case {
        soap_unit::LocalDateTime when;
        const char *text;
    };
    const Case cases[] = {
        {{2026, 1, 5, 10, 0, 0}, "Pondělí 5. Ledna "},
        {{2025, 12, 31, 23, 59, 59}, "Středa 31. Prosince "},
        {{2024, 9, 15, 0, 0, 0}, "Neděle 15. Září "},
        {{2024, 7, 2, 12, 0, 0}, "Úterý 2. Července "},
        // No reply has told the day yet.
        {{}, "----"},
    };
    for (const Case &c : cases) {
        {
            soap_unit::ClientLockGuard lock;
            soap_unit::MealsDate = c.when;
        }
        EXPECT_EQ(Tporce::GetDateStr(), QString::fromUtf8(c.text));
    }
}

TEST_F(PortionsTest, EightKindsTodayTomorrowAndPagesFromTheServer)
{
    startPortions();
    openPortions();
    ASSERT_TRUE(porce->isVisible());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(porce->Celkem1Num->text(), QStringLiteral("21"));
    EXPECT_EQ(porce->Mala3Num->text(), QStringLiteral("7"));
    EXPECT_EQ(porce->Dospela3Num->text(), QStringLiteral("10"));
    EXPECT_EQ(porce->Celkem3Num->text(), QStringLiteral("34"));
    EXPECT_EQ(porce->PorceDenLabel->text(), Tporce::GetDateStr());
    EXPECT_NE(porce->PorceDenLabel->text(), QStringLiteral("----"));
    EXPECT_FALSE(isRed(porce->PorceDenLabel));

    // The page button redraws kinds 5..8 and back without asking the server.
    porce->ButtonPorce2Click();
    EXPECT_EQ(porce->ButtonPorce2->text(), QStringLiteral("Druh 1 - 4"));
    EXPECT_EQ(porce->Mala2->text(), QStringLiteral("6 - Malá:"));
    EXPECT_EQ(porce->Stredni2Num->text(), QStringLiteral("5"));
    EXPECT_EQ(porce->Celkem2Num->text(), QStringLiteral("5"));
    EXPECT_EQ(porce->Celkem1Num->text(), QStringLiteral("0"));
    porce->ButtonPorce2Click();
    EXPECT_EQ(porce->ButtonPorce2->text(), QStringLiteral("Druh 5 - 8"));
    EXPECT_EQ(porce->Mala2->text(), QStringLiteral("2 - Malá:"));
    EXPECT_TRUE(serverCalls().isEmpty());

    // Tomorrow from page 2: the query returns to page 1, the day in red.
    porce->ButtonPorce2Click();
    porce->ButtonPorceNextClick();
    EXPECT_EQ(serverCalls(), QStringList{QStringLiteral("getMealsDate")});
    EXPECT_EQ(porce->ButtonPorceNext->text(), QStringLiteral("Dnes"));
    EXPECT_EQ(porce->ButtonPorce2->text(), QStringLiteral("Druh 5 - 8"));
    EXPECT_EQ(porce->Mala1Num->text(), QStringLiteral("30"));
    EXPECT_EQ(porce->Celkem1Num->text(), QStringLiteral("30"));
    EXPECT_EQ(porce->Celkem3Num->text(), QStringLiteral("0"));
    EXPECT_TRUE(isRed(porce->PorceDenLabel));

    // Leaving on tomorrow and coming back shows today.
    porce->BackClick();
    EXPECT_FALSE(porce->isVisible());
    EXPECT_TRUE(form->isVisible());
    openPortions();
    EXPECT_EQ(porce->ButtonPorceNext->text(), QStringLiteral("Zítra"));
    EXPECT_EQ(porce->Celkem1Num->text(), QStringLiteral("21"));
    EXPECT_FALSE(isRed(porce->PorceDenLabel));
}

TEST_F(PortionsTest, EightKindsShowAFailedQueryInRedUntilTheNextGoodRedraw)
{
    startPortions();
    openPortions();
    refuseRequests();
    porce->ButtonPorceNextClick();
    EXPECT_EQ(porce->Dospela4->text(), QStringLiteral("Neplatný token"));
    EXPECT_TRUE(isRed(porce->Dospela4));
    EXPECT_TRUE(porce->Dospela4Num->text().isEmpty());
    // The other labels keep what they showed.
    EXPECT_EQ(porce->Celkem1Num->text(), QStringLiteral("21"));

    // A server that does not answer at all shows its empty state the same way.
    acceptRequests();
    sim.control(QJsonObject{{"fault", QJsonObject{{"mode", "httpError"}, {"status", 503}, {"count", 1}}}});
    porce->ButtonPorceNextClick();
    EXPECT_TRUE(porce->Dospela4->text().isEmpty());
    EXPECT_TRUE(isRed(porce->Dospela4));

    porce->ButtonPorceNextClick();
    EXPECT_EQ(porce->Dospela4->text(), QStringLiteral("4 - Dospělá:"));
    EXPECT_FALSE(isRed(porce->Dospela4));
    EXPECT_EQ(porce->Dospela4Num->text(), QStringLiteral("0"));
    EXPECT_EQ(porce->Celkem1Num->text(), QStringLiteral("30"));
}

TEST_F(PortionsTest, ThirtyKindsPagesDaysAndFailure)
{
    startPortions("PorceScreenSize=0\n");
    openPortions();
    ASSERT_TRUE(porce2->isVisible());
    EXPECT_FALSE(porce->isVisible());
    EXPECT_EQ(porce2->Druh1->text(), QStringLiteral("Svíčková"));
    EXPECT_EQ(porce2->DruhPocet1->text(), QStringLiteral("21 ks"));
    EXPECT_TRUE(porce2->Druh2->text().isEmpty());
    EXPECT_TRUE(porce2->DruhPocet2->text().isEmpty());
    EXPECT_EQ(porce2->DruhPocet3->text(), QStringLiteral("34 ks"));

    struct Step {
        const char *button;
        int row;
        const char *name, *count;
    };
    const Step pages[] = {
        {"Druh 11 - 20", 2, "Polévka", "4 ks"},
        {"Druh 21 - 30", 5, "Salát", "11 ks"},
        {"Druh 1 - 10", 1, "Svíčková", "21 ks"},
    };
    for (const Step &s : pages) {
        porce2->ButtonPorceClick();
        EXPECT_EQ(porce2->ButtonPorce->text(), QLatin1String(s.button));
        EXPECT_EQ(porce2->druh()[s.row]->text(), QString::fromUtf8(s.name));
        EXPECT_EQ(porce2->druhPocet()[s.row]->text(), QLatin1String(s.count));
    }
    EXPECT_TRUE(serverCalls().isEmpty());

    // Tomorrow keeps the page.
    porce2->ButtonPorceClick();
    porce2->ButtonPorceNextClick();
    EXPECT_EQ(serverCalls(), QStringList{QStringLiteral("getMealsDate")});
    EXPECT_EQ(porce2->ButtonPorce->text(), QStringLiteral("Druh 11 - 20"));
    EXPECT_EQ(porce_unit_2::Porce2Page, 2);
    EXPECT_TRUE(porce2->Druh2->text().isEmpty());
    EXPECT_TRUE(isRed(porce2->PorceDenLabel));

    // A failed query: its state in red in the last row; a page switch redraws
    // the rows but leaves that row red until the next query.
    refuseRequests();
    porce2->ButtonPorceNextClick();
    EXPECT_EQ(porce2->Druh10->text(), QStringLiteral("Neplatný token"));
    EXPECT_TRUE(isRed(porce2->Druh10));
    porce2->ButtonPorceClick();
    EXPECT_EQ(porce2->ButtonPorce->text(), QStringLiteral("Druh 21 - 30"));
    EXPECT_TRUE(isRed(porce2->Druh10));
    acceptRequests();
    porce2->ButtonPorceNextClick();
    EXPECT_FALSE(isRed(porce2->Druh10));
    porce2->ButtonPorceNextClick();
    EXPECT_EQ(porce2->ButtonPorce->text(), QStringLiteral("Druh 21 - 30"));
    EXPECT_EQ(porce2->Druh5->text(), QStringLiteral("Salát"));
}

TEST_F(PortionsTest, ARedrawFillsTheIssuingCountersOnlyForAKindNumber)
{
    startPortions();
    openPortions();
    struct Case {
        const char *mealLabel;
        const char *mala, *stredni, *velka, *dospela;
    };
    const Case cases[] = {
        {"3", "7", "8", "9", "10"},
        {"1", "2", "3", "4", "12"},
        // Outcome letters and numbers that name no kind leave them alone.
        {"U", "---", "---", "---", "---"},
        {"!", "---", "---", "---", "---"},
        {"0", "---", "---", "---", "---"},
        {"41", "---", "---", "---", "---"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mealLabel);
        form->MealLabel->setText(QLatin1String(c.mealLabel));
        for (QLabel *counter : {form->MalaLabel1, form->StredniLabel1, form->VelkaLabel1, form->DospelaLabel1})
            counter->setText(QStringLiteral("---"));
        for (const bool thirty : {false, true}) {
            if (thirty)
                porce2->ShowPorce();
            else
                porce->ButtonPorce2Click();
            EXPECT_EQ(form->MalaLabel1->text(), QLatin1String(c.mala));
            EXPECT_EQ(form->StredniLabel1->text(), QLatin1String(c.stredni));
            EXPECT_EQ(form->VelkaLabel1->text(), QLatin1String(c.velka));
            EXPECT_EQ(form->DospelaLabel1->text(), QLatin1String(c.dospela));
        }
    }
}

} // namespace

// Long meal names and counts of thousands from the server are read whole on
// both portions screens and on the issuing screen's counters.
TEST_F(PortionsTest, LongNamesAndLargeCountsAreShownWhole)
{
    QJsonArray today;
    for (int position = 1; position <= 30; ++position) {
        for (int size = 0; size <= 5; ++size)
            today.append(portionstest::portion(position, size, 9999 - position,
                                               "Kuřecí řízek smažený v sezamové strouhance, bramborová kaše"));
    }
    QJsonObject data = issuingtest::simData();
    data.insert("portions", QJsonObject{{"today", today}, {"tomorrow", today}});
    sim.stop();
    ASSERT_NE(sim.start(data), 0);

    startPortions("PorceScreenSize=0\n");
    openPortions();
    ASSERT_TRUE(porce2->isVisible());
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(porce2->DruhPocet1->text(), QString::number(6 * (9999 - 10 * (page - 1) - 1)) + QStringLiteral(" ks"));
        EXPECT_EQ(porce2->DruhPocet1->shownText(), porce2->DruhPocet1->text());
        // Ten names and ten counts at least.
        EXPECT_GE(testsupport::expectWholeTexts(*porce2), 20);
        porce2->ButtonPorceClick();
    }

    // The eight kinds read the same reply, on both of their pages.
    porce->ButtonPorceNextClick();
    porce->ButtonPorceNextClick();
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(porce->Celkem1Num->text(), QString::number(6 * (9999 - 4 * (page - 1) - 1)));
        testsupport::expectWholeTexts(*porce);
        porce->ButtonPorce2Click();
    }
    EXPECT_EQ(form->MalaLabel1->text(), QStringLiteral("9998"));
    testsupport::expectWholeTexts(*form);
}
