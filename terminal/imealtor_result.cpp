// The result area of the issuing screen: the red or green background and the
// transaction history (the six lines on the screen and the store of 21).
#include "imealtor_unit.h"

#include "stdtext.h"
#include "client/soap_unit.h"
#include "platform/clock.h"

using namespace imealtor_unit;

void TFormiMealtor::SetBackColor(int color)
{
    // Only a real change of background touches the meal-name colour, so two
    // red results in a row leave a pause (blue) alone.
    if (color == 0 && ImageRed->isHidden()) {
        ImageGreen->hide();
        ImageRed->show();
        setFontColor(LabelMealName, Qt::black);
    } else if (color == 1 && ImageGreen->isHidden()) {
        ImageRed->hide();
        ImageGreen->show();
        setFontColor(LabelMealName, Qt::red);
    }
}

void TFormiMealtor::HistorieRefresh(int item)
{
    const std::array<QLabel *, 7> lines{nullptr, HistorieLabel1, HistorieLabel2, HistorieLabel3,
                                        HistorieLabel4, HistorieLabel5, HistorieLabel6};
    const std::array<QLabel *, 7> meals{nullptr, HistorieMealLabel1, HistorieMealLabel2,
                                        HistorieMealLabel3, HistorieMealLabel4,
                                        HistorieMealLabel5, HistorieMealLabel6};
    for (int n = 6; n >= 2; --n) {
        lines[n]->setText(lines[n - 1]->text());
        meals[n]->setText(meals[n - 1]->text());
    }

    // The order results are read as the transaction's own query left them;
    // an item that query's reply did not carry has no texts here (its slot
    // still holds an earlier diner's).
    soap_unit::ClientLockGuard lock;
    const bool validItem = soap_unit::itemInLastReply(item);
    // The day-list symbol, not the large one on the screen.
    const QString symbol = validItem ? fromStd(soap_unit::mealSymb[item]) : QString();
    const bool hasDiet = validItem && !soap_unit::diets[item].empty();
    const QString sizeLetter = MealSizeLabel->text().left(1);
    const QString separator = QStringLiteral(": ");

    QString lineText = platform::Clock::now().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" - ")
        + NameLabel->text();
    QString mealText;
    if (sizeLetter == QLatin1String(" ")) {
        mealText = symbol;
        if (hasDiet)
            mealText = QStringLiteral("D-") + symbol;
        if (soap_unit::ordItemState == 4)
            mealText = QStringLiteral("N");
    } else if (BulkRow >= 1 && BulkRow <= BulkCountSlots && HromadnyPocet[BulkRow] != 0) {
        mealText = QString::number(HromadnyPocet[BulkRow]) + QStringLiteral("x: ") + symbol;
    } else if (symbol.toUtf8() < QByteArray("0") || soap_unit::ordItemState == 2) {
        mealText = sizeLetter + separator + QLatin1Char('L') + MealLabel->text();
    } else {
        mealText = sizeLetter + separator + symbol;
    }
    if (soap_unit::ordItemState == 1) {
        // Already issued: the time and symbol of that earlier issue.
        lineText = fromStd(soap_unit::UzVydanoLast[2]) + QStringLiteral(" - ")
            + NameLabel->text();
        mealText = sizeLetter + separator + fromStd(soap_unit::UzVydanoLast[1]);
    }
    HistorieLabel1->setText(lineText);
    HistorieMealLabel1->setText(mealText);

    for (int n = int(Historie.size()) - 1; n >= 2; --n)
        Historie[n] = Historie[n - 1];
    Historie[1] = {lineText, mealText};
}
