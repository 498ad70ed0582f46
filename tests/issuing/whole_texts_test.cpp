// Every screen of the program walked with the demo data, whose diner
// "Zalomený Řádek" and his goulash hold line breaks and a tab as a server's
// texts may: each text that staff or diners read is painted whole or
// visibly cut, one line where its label or cell shows one line, inside what
// the screen shows.
#include "issuing_fixture.h"

#include "nahrvydej_unit.h"
#include "outside_text.h"
#include "porce_unit.h"
#include "service_unit.h"
#include "startup.h"
#include "thread_unit.h"
#include "support/tap.h"
#include "support/wholetexts.h"

#include <QPushButton>

namespace {

constexpr char BrokenChip[] = "3001234577";

// The name of the demo's meal with a line break and a tab.
QString brokenMeal()
{
    for (const QJsonValue &m : SimulatorProcess::demoData().value(QLatin1String("meals")).toArray()) {
        const QString name = m.toObject().value(QLatin1String("name")).toString();
        if (name.contains(QLatin1Char('\n')) && name.contains(QLatin1Char('\t')))
            return name;
    }
    return {};
}

// The secrets file of a terminal that talks to the demo's server.
QByteArray demoSecrets()
{
    const QJsonObject settings = SimulatorProcess::demoData().value(QLatin1String("settings")).toObject();
    const std::pair<const char *, const char *> keys[] = {
        {"RequestToken", "token"},        {"PrefixSalt", "prefixSalt"},     {"SuffixSalt", "suffixSalt"},
        {"VekNamespace", "vekNamespace"}, {"OrdNamespace", "ordNamespace"},
    };
    QByteArray text = "[Service]\n" + testsupport::clientTimeoutKeys(testsupport::BusyMachineTimeoutS);
    for (const auto &[key, setting] : keys)
        text += QByteArray(key) + '=' + settings.value(QLatin1String(setting)).toString().toUtf8() + '\n';
    return text;
}

QString asOneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

// The one line `label` paints.
QString paintedLine(ClickableLabel *label)
{
    const std::vector<testsupport::PaintedLine> painted = testsupport::paintedLines(*label);
    return painted.size() == 1 ? painted[0].text : QStringLiteral("(%1 lines)").arg(painted.size());
}

// Each label that shows a text paints it whole at its designed size.
void expectDesignedSize(const std::vector<ClickableLabel *> &labels)
{
    for (ClickableLabel *label : labels) {
        if (label->text().isEmpty())
            continue;
        SCOPED_TRACE(label->objectName().toStdString() + ": " + label->text().toStdString());
        const std::vector<testsupport::PaintedLine> painted = testsupport::paintedLines(*label);
        ASSERT_EQ(painted.size(), 1u);
        EXPECT_EQ(painted[0].text, outside_text::oneLine(label->text()));
        EXPECT_EQ(painted[0].font.pointSizeF(), label->font().pointSizeF());
    }
}

} // namespace

// What the demo shows, through the paths it takes: each diner of the demo's
// canteen shows his chip, then the portions chip opens today's portions and
// the service chip the service menu. The meal name, the diner's name, the
// clock and date, the size captions and counts, the
// portions rows, counts and totals and the service menu's rows are painted at
// the size their screens were designed with, as their ink fits there; every
// other text of every screen is no smaller than its own ink needs.
TEST_F(IssuingTest, TheDemosTextsArePaintedAtTheirDesignedSizes)
{
    sim.stop();
    ASSERT_NE(sim.startWithFile(SimulatorProcess::demoDataPath()), 0);
    writeSecrets(demoSecrets());
    writeIni("[Terminal]\nServerADR=http://127.0.0.1:" + QByteArray::number(sim.port())
             + "/Vek\nTerminalID=1\niMealtorReader=1\nCipLength=10\nVydejLOG=1\nServiceChips=99887766\n"
               "PorceScreenCip=3009000001\n");
    const ResidentScreens screens = createResidentScreens();
    TFormiMealtor *issuing = screens.formiMealtor.get();
    showIssuingScreen(*issuing);
    clock.advance(2500);
    const auto readChip = [&](const QByteArray &chip) {
        ASSERT_TRUE(reader.write(chip + '\n'));
        ASSERT_TRUE(testsupport::waitUntil([&] { return issuing->OnChipTimer->enabled(); }))
            << "the chip line was not taken";
        clock.advance(10);
    };
    // A chip that opens a screen instead of issuing.
    const auto readScreenChip = [&](const QByteArray &chip, QWidget *screen) {
        ASSERT_TRUE(reader.write(chip + '\n'));
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isVisible(); })) << chip.constData();
        clock.advance(10);
    };

    // The diners with a PIN of four like digits: the demo's everyday diners,
    // not its hostile names.
    int diners = 0;
    for (const QJsonValue &d : SimulatorProcess::demoData().value(QLatin1String("diners")).toArray()) {
        const QJsonObject diner = d.toObject();
        const QString pin = diner.value(QLatin1String("pin")).toString();
        if (pin.size() != 4 || pin.count(pin.front()) != 4)
            continue;
        SCOPED_TRACE(diner.value(QLatin1String("surname")).toString().toStdString());
        readChip(diner.value(QLatin1String("chip")).toString().toUtf8());
        ++diners;
        expectDesignedSize({issuing->LabelMealName, issuing->NameLabel, issuing->TimeLabel, issuing->DateLabel,
                            issuing->MalaLabel, issuing->StredniLabel, issuing->VelkaLabel,
                            issuing->DospelaLabel, issuing->MalaLabel1, issuing->StredniLabel1,
                            issuing->VelkaLabel1, issuing->DospelaLabel1});
        testsupport::expectWholeTextsOnEveryScreen();
        clock.advance(3000);
    }
    EXPECT_EQ(diners, 9);

    // Today's portions: the rows, their counts and the totals of each kind.
    Tporce *portions = screens.porce.get();
    readScreenChip("3009000001", portions);
    ASSERT_FALSE(portions->Celkem1Num->text().isEmpty());
    std::vector<ClickableLabel *> rows;
    for (ClickableLabel *label : portions->findChildren<ClickableLabel *>()) {
        if (label->fitGroup() == QLatin1String("rows") || label->fitGroup() == QLatin1String("totals"))
            rows.push_back(label);
    }
    EXPECT_EQ(rows.size(), 36u);
    expectDesignedSize(rows);
    testsupport::expectWholeTextsOnEveryScreen();

    // The service menu: its captions and what it found out.
    TFormService *service = screens.formService.get();
    readScreenChip("99887766", service);
    std::vector<ClickableLabel *> serviceRows;
    for (ClickableLabel *label : service->findChildren<ClickableLabel *>()) {
        if (label->fitGroup() == QLatin1String("rows"))
            serviceRows.push_back(label);
    }
    EXPECT_EQ(serviceRows.size(), 24u);
    expectDesignedSize(serviceRows);
    testsupport::expectWholeTextsOnEveryScreen();
}

// The broken names go the ways they go in a canteen: the diner's chip on
// the reader issues his two meals in bulk, the same chip again shows what he
// was issued, and the attendant looks him up by name on the replacement
// screen. After each step every screen is walked.
TEST_F(IssuingTest, TheDemosBrokenNamesAreShownWholeOnEveryScreen)
{
    const QString meal = brokenMeal();
    ASSERT_FALSE(meal.isEmpty()) << "the demo data lost its meal with a line break and a tab";
    sim.stop();
    ASSERT_NE(sim.startWithFile(SimulatorProcess::demoDataPath()), 0);
    writeSecrets(demoSecrets());
    writeIni("[Terminal]\nServerADR=http://127.0.0.1:" + QByteArray::number(sim.port())
             + "/Vek\nTerminalID=7\niMealtorReader=1\nCipLength=10\nHromadnyVydej=1\nPinMode=1\n"
               "HistoryScreen=1\n");
    const ResidentScreens screens = createResidentScreens();
    TFormiMealtor *issuing = screens.formiMealtor.get();
    TFormHromadnyVydej *bulk = screens.formHromadnyVydej.get();
    showIssuingScreen(*issuing);
    clock.advance(2500);
    const auto readChip = [&] {
        ASSERT_TRUE(reader.write(QByteArray(BrokenChip) + '\n'));
        ASSERT_TRUE(testsupport::waitUntil([&] { return issuing->OnChipTimer->enabled(); }))
            << "the chip line was not taken";
        clock.advance(10);
    };

    const struct {
        const char *heading;
        QString mealRow; // the broken meal's row, as one line
    } forms[] = {
        {"Hromadný výdej:", asOneLine(meal) + QStringLiteral("-2x")},
        {"Už vydáno:", asOneLine(meal) + QStringLiteral(": 2x - ")},
    };
    for (const auto &shown : forms) {
        SCOPED_TRACE(shown.heading);
        readChip();
        ASSERT_TRUE(bulk->isVisible());
        ASSERT_EQ(bulk->LabelOkna->text(), QString::fromUtf8(shown.heading));
        // The server's name as it came, on the screen as one line.
        ASSERT_TRUE(issuing->NameLabel->text().contains(QLatin1Char('\n')));
        EXPECT_TRUE(paintedLine(issuing->NameLabel).startsWith(QStringLiteral("Zalomený Řádek 15.12.2026")))
            << paintedLine(issuing->NameLabel).toStdString();
        EXPECT_TRUE(paintedLine(issuing->HistorieLabel1).contains(QStringLiteral("Zalomený Řádek")))
            << paintedLine(issuing->HistorieLabel1).toStdString();
        bool mealShown = false;
        for (int k = 1; k <= 6; ++k) {
            ClickableLabel *row = bulk->labelNazev()[k];
            if (!row->isVisible() || !row->text().startsWith(meal))
                continue;
            mealShown = true;
            EXPECT_TRUE(paintedLine(row).startsWith(shown.mealRow)) << paintedLine(row).toStdString();
        }
        EXPECT_TRUE(mealShown);
        testsupport::expectWholeTextsOnEveryScreen();
        clock.advance(3000);
    }

    // The history screen lists the three entries with his name.
    testsupport::tap(issuing->HistorieLabel1);
    ASSERT_TRUE(screens.formHistory->isVisible());
    EXPECT_TRUE(paintedLine(screens.formHistory->HistorieLabel1).contains(QStringLiteral("Zalomený Řádek")));
    testsupport::expectWholeTextsOnEveryScreen();
    screens.formHistory->hide();

    issuing->NameLabelClick();
    TFormNahrVydej *replacement = nahrvydej_unit::FormNahrVydej;
    ASSERT_NE(replacement, nullptr);
    for (const QChar letter : QStringLiteral("ZAL"))
        replacement->findChild<QPushButton *>(QStringLiteral("Button") + letter)->click();
    emit replacement->ImageSearch->clicked();
    while (replacement->TimerThread->enabled()) {
        clock.advance(20);
        ASSERT_TRUE(testsupport::waitUntil([] { return !thread_unit::queriesUnderWay(); }, 10000));
    }
    ASSERT_EQ(replacement->resultRows(), 1);
    const auto cells = testsupport::paintedCells(*replacement->StringGrid);
    ASSERT_TRUE(cells.count({0, 0}) && cells.count({0, 1}));
    EXPECT_TRUE(cells.at({0, 0}).text.startsWith(QStringLiteral("Zalomený Řádek 15.12.2026")))
        << cells.at({0, 0}).text.toStdString();
    EXPECT_TRUE(cells.at({0, 1}).text.startsWith(QStringLiteral("5.A"))) << cells.at({0, 1}).text.toStdString();
    testsupport::expectWholeTextsOnEveryScreen();
    replacement->ButtonExitClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
