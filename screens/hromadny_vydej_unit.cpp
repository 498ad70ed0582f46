#include "hromadny_vydej_unit.h"

#include "imealtor_unit.h"
#include "stdtext.h"
#include "client/soap_unit.h"

#include <QHideEvent>
#include <QShowEvent>

#include <algorithm>

namespace hromadny_vydej_unit {

TFormHromadnyVydej *FormHromadnyVydej = nullptr;

} // namespace hromadny_vydej_unit

using hromadny_vydej_unit::FormHromadnyVydej;

namespace {

constexpr int Rows = 6;
// Where the overlay is shown: its last column lies beyond the screen's edge.
constexpr QPoint ShownAt(1, 1);

void setPointSizeAndLeft(QLabel *label, int pointSize, int left)
{
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    label->move(left, label->y());
}

// A row reaches to the screen's right edge and fits its text there; when
// even the smallest size is too wide, the meal's name gives way to what
// follows it, the count (and time) the attendant hands out by.
void setRowText(ClickableLabel *label, const QString &name, const QString &after)
{
    label->resize(label->parentWidget()->width() - ShownAt.x() - label->x(), label->height());
    label->setText(name, after);
}

} // namespace

TFormHromadnyVydej::TFormHromadnyVydej(QWidget *parent)
    : QWidget(parent)
{
    FormHromadnyVydej = this;
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(480, 460);
    FormCreate();
}

TFormHromadnyVydej::~TFormHromadnyVydej()
{
    if (FormHromadnyVydej == this)
        FormHromadnyVydej = nullptr;
}

void TFormHromadnyVydej::FormCreate()
{
    if (imealtor_unit::FullScreen)
        move(0, 0);
}

std::array<QLabel *, 7> TFormHromadnyVydej::labelJidlo() const
{
    return {nullptr, LabelJidlo1, LabelJidlo2, LabelJidlo3, LabelJidlo4, LabelJidlo5, LabelJidlo6};
}

std::array<ClickableLabel *, 7> TFormHromadnyVydej::labelNazev() const
{
    return {nullptr, LabelNazev1, LabelNazev2, LabelNazev3, LabelNazev4, LabelNazev5, LabelNazev6};
}

void TFormHromadnyVydej::FormShow()
{
    move(ShownAt);
    FormHide();

    const auto jidlo = labelJidlo();
    const auto nazev = labelNazev();

    // The order results must not change while the rows are read from them.
    soap_unit::ClientLockGuard lock;
    const std::vector<int> issued = issuedDayListRows();
    const bool bulkForm = issued.empty();
    if (bulkForm) {
        LabelOkna->setText(QStringLiteral("Hromadný výdej:"));
        Image1->show();
        Image2->hide();
    } else {
        LabelOkna->setText(QStringLiteral("Už vydáno:"));
        Image1->hide();
        Image2->show();
    }
    for (int k = 1; k <= Rows; ++k)
        setPointSizeAndLeft(nazev[k], bulkForm ? 50 : 40, bulkForm ? 80 : 8);

    // After a bulk issue only the meals the server confirmed portions of are
    // listed: a meal it refused every portion of was not issued.
    const auto &bulkCounts = imealtor_unit::HromadnyPocet;
    const bool bulkIssue = std::any_of(bulkCounts.begin() + 1, bulkCounts.end(), [](quint16 c) { return c > 0; });
    for (int k = 1; k <= Rows; ++k) {
        const quint16 count = bulkCounts[k];
        if (bulkIssue ? count == 0 : soap_unit::countAvailable[k] <= 0)
            continue;
        jidlo[k]->show();
        nazev[k]->show();
        jidlo[k]->setText(fromStd(soap_unit::rtrSymb[k]));
        setRowText(nazev[k], fromStd(soap_unit::MealName[k]),
                   count == 0 ? QString() : QLatin1Char('-') + QString::number(count) + QLatin1Char('x'));
    }

    const int shown = qMin<int>(int(issued.size()), Rows);
    for (int r = 1; r <= shown; ++r) {
        const auto &row = soap_unit::UzVydano[issued[r - 1]];
        nazev[r]->show();
        setRowText(nazev[r], fromStd(row[2]),
                   QStringLiteral(": ") + fromStd(row[4]) + QStringLiteral("x - ") + fromStd(row[3]).left(5));
    }
}

std::vector<int> TFormHromadnyVydej::issuedDayListRows()
{
    soap_unit::ClientLockGuard lock;
    std::vector<int> rows;
    // Rows past the last reply's day list still hold an earlier diner's meals;
    // within it, the binding leaves the row of a meal still to issue empty,
    // while an issued meal always has its count.
    const int dayList = qMin<int>(soap_unit::UzVydanoCount, soap_unit::UzVydanoRows);
    for (int r = 1; r <= dayList; ++r) {
        if (!soap_unit::UzVydano[r][4].empty())
            rows.push_back(r);
    }
    return rows;
}

void TFormHromadnyVydej::FormHide()
{
    const auto jidlo = labelJidlo();
    const auto nazev = labelNazev();
    for (int k = 1; k <= Rows; ++k) {
        jidlo[k]->hide();
        nazev[k]->hide();
    }
}

void TFormHromadnyVydej::Image1Click()
{
    hide();
}

void TFormHromadnyVydej::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFormHromadnyVydej::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}
