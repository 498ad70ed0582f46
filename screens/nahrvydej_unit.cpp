#include "nahrvydej_unit.h"

#include "clickablelabel.h"
#include "imealtor_unit.h"
#include "outside_text.h"
#include "stdtext.h"
#include "thread_unit.h"
#include "udp_unit.h"
#include "client/soap_unit.h"
#include "platform/timer.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPainter>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>

namespace nahrvydej_unit {

TFormNahrVydej *FormNahrVydej = nullptr;

} // namespace nahrvydej_unit

using nahrvydej_unit::FormNahrVydej;

namespace {

// Grid rows a search fills at most, and the check's step and patience.
constexpr int MaxGridRows = 29;
constexpr int CheckStepMs = 20;
constexpr int CheckPatienceMs = 2500;

// Column widths of name, class, portion letter and order state.
constexpr std::array<int, 4> ColumnWidths{327, 81, 37, 34};

// A cell's text as it is painted, fitted to its cell when the cell is set,
// and where its baseline begins in the cell's text room.
constexpr int ShownTextRole = Qt::UserRole;
constexpr int TextOriginRole = Qt::UserRole + 1;

// How a column's texts stand in their cells: names from the left, the short
// codes in the middle, from the top.
Qt::Alignment cellAlignment(int col)
{
    return (col == 0 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignTop;
}

// Where a cell's text goes: 2 px in from its cell's left, right and top.
QRect cellTextRect(const QRect &cell)
{
    return cell.adjusted(2, 2, -2, 0);
}

// The portion letter of a size code: adult (also for code 0), small,
// medium, large; nothing for any other code.
QString portionLetter(char code)
{
    switch (code) {
    case '0':
    case '4':
        return QStringLiteral("D");
    case '1':
        return QStringLiteral("M");
    case '2':
        return QStringLiteral("S");
    case '3':
        return QStringLiteral("V");
    default:
        return {};
    }
}

// Every cell is painted by the screen itself, as its grid asks.
class CellPainter : public QStyledItemDelegate {
public:
    CellPainter(TFormNahrVydej *form)
        : QStyledItemDelegate(form), m_form(form)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_form->StringGridDrawCell(painter, index.column(), index.row() + 1, option.rect,
                                   option.state & QStyle::State_Selected);
    }

private:
    TFormNahrVydej *m_form;
};

} // namespace

TFormNahrVydej::TFormNahrVydej(QWidget *parent)
    : QWidget(parent)
{
    FormNahrVydej = this;
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(480, 800);

    TimerThread = new platform::Timer(this, CheckStepMs, false);
    connect(TimerThread, &platform::Timer::timeout, this, &TFormNahrVydej::TimerThreadTimer);

    StringGrid->setItemDelegate(new CellPainter(this));
    for (int col = 0; col < int(ColumnWidths.size()); ++col)
        StringGrid->setColumnWidth(col, ColumnWidths[col]);
    StringGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    constexpr int TitleRowHeight = 47;
    StringGrid->horizontalHeader()->setFixedHeight(TitleRowHeight);
    // The titles' size, or a smaller one where a title's line (a caron, a
    // descender) would not fit its place in the title row.
    QFont titleFont = StringGrid->font();
    titleFont.setPointSize(32);
    const int titleMargin = StringGrid->horizontalHeader()->style()->pixelMetric(QStyle::PM_HeaderMargin);
    for (int col = 0; col < int(ColumnWidths.size()); ++col) {
        const QSizeF place(ColumnWidths[col] - 2 * titleMargin, TitleRowHeight);
        titleFont =
            ClickableLabel::fitText(titleFont, StringGrid->horizontalHeaderItem(col)->text(), place, Qt::AlignCenter)
                .font;
    }
    StringGrid->horizontalHeader()->setFont(titleFont);
    StringGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(StringGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { StringGridSelectCell(row + 1); });

    FormCreate();
}

TFormNahrVydej::~TFormNahrVydej()
{
    // Whatever this screen's check still has under way is of no use now.
    thread_unit::endSearch(m_search);
    if (FormNahrVydej == this)
        FormNahrVydej = nullptr;
}

void TFormNahrVydej::FormCreate()
{
    if (imealtor_unit::FullScreen)
        setWindowState(windowState() | Qt::WindowFullScreen);
}

void TFormNahrVydej::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFormNahrVydej::FormShow()
{
    // No issue runs on the issuing screen while a diner is being looked for.
    if (TFormiMealtor *main = imealtor_unit::FormiMealtor)
        main->ImageStop->show();
    PanelKeyb->show();
    StringGrid->hide();
    ButtonVydat->hide();
    Edit1->clear();
    StringGrid->clearContents();
}

void TFormNahrVydej::addLetter(QChar letter)
{
    Edit1->setText(Edit1->text() + letter);
}

void TFormNahrVydej::ImageBackClick()
{
    if (!Edit1->text().isEmpty())
        Edit1->setText(Edit1->text().chopped(1));
    Edit1->repaint();
}

void TFormNahrVydej::ImageDeleteClick()
{
    Edit1->clear();
}

void TFormNahrVydej::ImageSearchClick()
{
    // One search per opening: the keyboard comes back with the next one.
    PanelKeyb->hide();
    {
        // The results are read before any other call can replace them.
        soap_unit::ClientLockGuard lock;
        soap_unit::SearchField = "surname";
        soap_unit::SearchValue = Edit1->text().toLower().toStdString();
        try {
            soap_unit::GetSearchList();
        } catch (...) {
            // No reply: the grid stays empty.
        }
        m_rows.clear();
        for (int r = 1; r <= MaxGridRows && soap_unit::SearchRows[r][1] != "End"; ++r) {
            const auto &row = soap_unit::SearchRows[r];
            m_rows.push_back({fromStd(row[1]), fromStd(row[3]), row[4], row[2]});
        }
    }
    if (!m_rows.empty())
        WriteToGrid();
    StringGrid->show();
    StringGrid->setCurrentCell(0, 0);
    SelectedRow = 1;
    StringGrid->setFocus();
    StringGrid->viewport()->update();
    ButtonVydat->show();
}

void TFormNahrVydej::setCell(int col, int row, const QString &text)
{
    // Grid row r is table row r - 1: the title row is the table's header.
    auto *item = new QTableWidgetItem(text);
    // A cell shows one line: a line break or tab of a server's name or class
    // is a blank. A text wider than its cell is painted in a smaller size of
    // the grid's font, as a label's is, and only at the smallest one cut with
    // "…": a cut name could be taken for another. Worked out here once, not
    // per paint.
    const QRect cell = StringGrid->visualRect(StringGrid->model()->index(row - 1, col));
    const ClickableLabel::Fit fit = ClickableLabel::fitText(StringGrid->font(), outside_text::oneLine(text),
                                                            cellTextRect(cell).size(), cellAlignment(col));
    item->setFont(fit.font);
    item->setData(ShownTextRole, fit.text);
    item->setData(TextOriginRole, fit.origins.value(0));
    StringGrid->setItem(row - 1, col, item);
}

void TFormNahrVydej::WriteToGrid()
{
    for (int r = 1; r <= resultRows(); ++r) {
        const ResultRow &row = m_rows[r - 1];
        setCell(0, r, row.name);
        setCell(1, r, row.mclass);
        if (row.category.empty())
            TFormiMealtor::WriteToLog(
                QStringLiteral(" - Není definovaný symbol u některé velikosti porce (vyjímka)"));
        setCell(2, r, row.category.empty() ? QString() : portionLetter(row.category.front()));
    }
    if (m_rows.empty())
        return;
    m_search = thread_unit::beginSearch();
    NextOrdRow = 1;
    OrdWaitTime = 0;
    TimerThread->setEnabled(true);
}

void TFormNahrVydej::StringGridSelectCell(int row)
{
    SelectedRow = quint16(row);
}

void TFormNahrVydej::StringGridDrawCell(QPainter *painter, int col, int row, const QRect &rect, bool selected)
{
    const QPalette &pal = StringGrid->palette();
    const QColor background = row == 0 ? pal.color(QPalette::Button)
        : selected                    ? QColor(0x00, 0xFF, 0x00)
                                      : pal.color(QPalette::Base);
    painter->save();
    painter->fillRect(rect, background);
    painter->setPen(selected ? QColor(Qt::black) : pal.color(QPalette::Text));
    const QTableWidgetItem *item = row >= 1 ? StringGrid->item(row - 1, col) : nullptr;
    if (item) {
        const ClickableLabel::Fit fit{item->font(), item->data(ShownTextRole).toString(),
                                      {item->data(TextOriginRole).toPointF()}};
        ClickableLabel::paintFit(*painter, fit, cellTextRect(rect).topLeft());
    }
    painter->restore();
}

void TFormNahrVydej::TimerThreadTimer()
{
    if (const std::optional<QString> result = thread_unit::takeResult(m_search)) {
        if (!result->isEmpty())
            setCell(3, NextOrdRow - 1, *result);
        OrdWaitTime = 0;
    }
    if (NextOrdRow <= m_rows.size() && OrdWaitTime == 0) {
        thread_unit::startOrdThread(m_rows[NextOrdRow - 1].chip, m_search);
        ++NextOrdRow;
    }
    OrdWaitTime += CheckStepMs;
    if (OrdWaitTime > CheckPatienceMs)
        TimerThread->setEnabled(false);
}

void TFormNahrVydej::ButtonVydatClick()
{
    if (m_leaving)
        return;
    TimerThread->setEnabled(false);
    // No background query may write Cip after the chosen chip.
    thread_unit::endSearch(m_search);
    // A row below the results (or no result at all) names nobody.
    if (SelectedRow >= 1 && SelectedRow <= m_rows.size()) {
        const std::string chip = m_rows[SelectedRow - 1].chip;
        TFormiMealtor *main = imealtor_unit::FormiMealtor;
        if (udp_unit::roleOf(imealtor_unit::UDPDisplay) != udp_unit::Role::Slave) {
            // Issued here, as it is: the code never came from the reader.
            if (main)
                main->requestIssue({chip, true, IssueSource::Replacement});
        } else {
            if (main)
                main->storeCipWhenIdle(chip);
            try {
                udp_unit::UDPMessage = udp_unit::composeForwardedChip(fromStd(chip));
                udp_unit::sendMessage();
            } catch (...) {
                // The master never hears of it; nothing is issued here.
            }
        }
    }
    ButtonExitClick();
}

void TFormNahrVydej::ButtonExitClick()
{
    if (m_leaving)
        return;
    m_leaving = true;
    TFormiMealtor *main = imealtor_unit::FormiMealtor;
    if (main) {
        // The reader's lines count again.
        main->ReaderStopTimer->setInterval(100);
        main->ReaderStopTimer->setEnabled(false);
    }
    try {
        if (main) {
            main->ImageStop->hide();
            main->show();
        }
        QCoreApplication::processEvents();
        hide();
        QCoreApplication::processEvents();
    } catch (...) {
        // The screen goes all the same.
    }
    TimerThread->setEnabled(false);
    thread_unit::endSearch(m_search);
    // Deleted once this handler, and any that called it, has returned.
    deleteLater();
}
