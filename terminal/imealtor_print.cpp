#include "imealtor_print.h"

#include "imealtor_unit.h"
#include "outside_text.h"
#include "platform/commandrunner.h"
#include "platform/paths.h"
#include "platform/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <stdexcept>

namespace imealtor_print {

namespace {

// UTF-8 lead and trail byte of each Czech letter, and its ISO 8859-2 byte.
struct Recoding {
    unsigned char lead, trail, code;
};
constexpr Recoding CzechLetters[] = {
    {0xC4, 0x9A, 0xCC}, {0xC4, 0x9B, 0xEC}, // Ě ě
    {0xC5, 0xA0, 0xA9}, {0xC5, 0xA1, 0xB9}, // Š š
    {0xC4, 0x8C, 0xC8}, {0xC4, 0x8D, 0xE8}, // Č č
    {0xC5, 0x98, 0xD8}, {0xC5, 0x99, 0xF8}, // Ř ř
    {0xC5, 0xBD, 0xAE}, {0xC5, 0xBE, 0xBE}, // Ž ž
    {0xC3, 0x9D, 0xDD}, {0xC3, 0xBD, 0xFD}, // Ý ý
    {0xC3, 0x81, 0xC1}, {0xC3, 0xA1, 0xE1}, // Á á
    {0xC3, 0x8D, 0xCD}, {0xC3, 0xAD, 0xED}, // Í í
    {0xC3, 0x89, 0xC9}, {0xC3, 0xA9, 0xE9}, // É é
    {0xC5, 0xA4, 0xAB}, {0xC5, 0xA5, 0xBB}, // Ť ť
    {0xC3, 0x9A, 0xDA}, {0xC3, 0xBA, 0xFA}, // Ú ú
    {0xC5, 0xAE, 0xD9}, {0xC5, 0xAF, 0xF9}, // Ů ů
    {0xC3, 0x93, 0xD3}, {0xC3, 0xB3, 0xF3}, // Ó ó
    {0xC4, 0x8E, 0xCF}, {0xC4, 0x8F, 0xEF}, // Ď ď
    {0xC5, 0x87, 0xD2}, {0xC5, 0x88, 0xF2}, // Ň ň
    {0xC3, 0x9C, 0xDC}, {0xC3, 0xBC, 0xFC}, // Ü ü
    {0xC3, 0x96, 0xD6}, {0xC3, 0xB6, 0xF6}, // Ö ö
};

// ESC/POS commands.
const QByteArray Initialise("\x1B\x40", 2);
const QByteArray CodeTableLatin2("\x1B\x74\x27", 3);
const QByteArray NormalSize("\x1D\x21\x00", 3);
const QByteArray DoubleWidth("\x1D\x21\x10", 3);
const QByteArray DoubleSize("\x1D\x21\x11", 3);
const QByteArray TripleSize("\x1D\x21\x22", 3);
const QByteArray FontA("\x1B\x4D\x00", 3);
const QByteArray FontB("\x1B\x4D\x01", 3);
const QByteArray LineEnd("\x0D\x0A", 2);
const QByteArray Cut("\x1B\x69", 2);

// 24 double-width characters fill the 48 columns.
constexpr int DoubleWidthColumns = 24;
const QByteArray Rule(DoubleWidthColumns, '=');

// The maker's mark ends at column 48.
QByteArray makersMark()
{
    return QByteArray(41, ' ') + '\x88' + QByteArrayLiteral("MOXANE");
}

// Names, meals, sizes and rows come from the server or a file, and a control
// character in them would reach the printer as a command (a paper cut, an
// open cash drawer, a line of its own). Every text gets the logs' rule before
// the recoding: line breaks and tabs become blanks, every other control
// character a "?". Only the voucher's own commands are bytes below 0x20.
using outside_text::oneLine;

QByteArray R(const QString &text)
{
    return PrekodujCZPrint(oneLine(text));
}

// The date line of the voucher: a day name in lower-case ASCII gets a
// capital; "úterý" and "čtvrtek" stay as they are.
QString voucherDate(const QString &dateLabel)
{
    QString date = dateLabel;
    if (!date.isEmpty() && date[0] >= QLatin1Char('a') && date[0] <= QLatin1Char('z'))
        date[0] = date[0].toUpper();
    return date;
}

QByteArray header(const VoucherTexts &t)
{
    return Initialise + CodeTableLatin2 + QByteArrayLiteral("Stravenka na den: ") + TripleSize + FontB
        + R(voucherDate(t.date)) + LineEnd + FontA + DoubleSize + Rule + LineEnd;
}

// The diner's name, cut after recoding so that it fills one line.
QByteArray nameBlock(const VoucherTexts &t)
{
    return DoubleSize + R(t.name).left(DoubleWidthColumns) + LineEnd;
}

QByteArray sizeLine(const VoucherTexts &t)
{
    return QByteArrayLiteral("Velikost: ") + R(t.mealSize) + LineEnd;
}

// One meal row of a bulk voucher in large type.
QByteArray bulkRow(const QByteArray &recodedText)
{
    return TripleSize + FontB + recodedText + LineEnd + LineEnd;
}

QByteArray plainBody(const VoucherTexts &t)
{
    return nameBlock(t) + TripleSize + FontB + LineEnd + R(t.mealName) + QByteArrayLiteral("  >") + R(t.meal)
        + '<' + LineEnd + DoubleSize + FontA + LineEnd + sizeLine(t);
}

QByteArray listBody(const VoucherTexts &t, const QStringList &rows)
{
    QByteArray body = R(QStringLiteral("     Hromadný výdej     ")) + LineEnd + Rule + LineEnd + nameBlock(t)
        + TripleSize + FontB + LineEnd;
    for (const QString &row : rows)
        body += bulkRow(R(row));
    return body + DoubleSize + FontA + sizeLine(t);
}

QByteArray oneRowBody(const VoucherTexts &t, const QByteArray &recodedRow)
{
    return nameBlock(t) + TripleSize + FontB + LineEnd + bulkRow(recodedRow) + DoubleSize + FontA + sizeLine(t);
}

QByteArray footer(const VoucherTexts &t)
{
    return Rule + LineEnd + DoubleWidth + R(QStringLiteral("Čas tisku:   ")) + oneLine(t.time).toUtf8() + LineEnd
        + QByteArrayLiteral("Datum tisku: ") + t.today.toString(QStringLiteral("dd.MM.yyyy")).toLatin1() + LineEnd
        + NormalSize + makersMark() + LineEnd + LineEnd + LineEnd + LineEnd + Cut;
}

QByteArray voucher(const VoucherTexts &t, const QByteArray &body)
{
    return header(t) + body + footer(t);
}

// One voucher per confirmed portion, the meals in item order. Only what the
// issue confirmed is printed: a meal shown on the overlay but not issued
// gets no voucher.
std::vector<QByteArray> portionVouchers(const VoucherTexts &t, const BulkMeals &bulk)
{
    std::vector<QByteArray> out;
    for (int k = 1; k <= 6; ++k) {
        const QByteArray row = R(QString::fromUtf8(bulk.mealNames[k]));
        for (quint32 p = 0; p < bulk.portions[k]; ++p)
            out.push_back(voucher(t, oneRowBody(t, row)));
    }
    if (out.empty())
        out.push_back(voucher(t, oneRowBody(t, QByteArray())));
    return out;
}

void logVoucherFailed()
{
    TFormiMealtor::WriteToLog(
        QStringLiteral(" - Nepodařilo se sestavit a odeslat do USB soubor pro tisk \"print.txt\" (vyjímka)"));
}

// Sends the closed print file; false when the send ran out of time.
bool send(const QString &file, RawTarget target, const QString &queueName)
{
    platform::CommandResult result;
    if (target == RawTarget::Device)
        result = platform::CommandRunner::instance().run(QStringLiteral("cp"), {file, platform::paths::printerDevice()},
                                                          SendTimeoutMs);
    else
        result = platform::CommandRunner::instance().run(QStringLiteral("lp"), {QStringLiteral("-d"), queueName, file},
                                                          SendTimeoutMs);
    if (!result.started)
        throw std::runtime_error("the print command could not be started");
    // Its output and exit status tell nothing reliable about the paper, and
    // a command that crashed has run and failed like any other; only one
    // still running at the bound says the printer stopped taking data.
    return !result.timedOut;
}

} // namespace

QByteArray PrekodujCZPrint(const QByteArray &utf8)
{
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype p = 0; p < utf8.size(); ++p) {
        const auto lead = static_cast<unsigned char>(utf8[p]);
        if (p + 1 < utf8.size()) {
            const auto trail = static_cast<unsigned char>(utf8[p + 1]);
            const Recoding *hit = nullptr;
            for (const Recoding &r : CzechLetters) {
                if (r.lead == lead && r.trail == trail) {
                    hit = &r;
                    break;
                }
            }
            if (hit) {
                out += char(hit->code);
                ++p;
                continue;
            }
        }
        out += char(lead);
    }
    return out;
}

QByteArray PrekodujCZPrint(const QString &text)
{
    return PrekodujCZPrint(text.toUtf8());
}

std::vector<QByteArray> escPosVouchers(const VoucherTexts &texts, const BulkMeals *bulk, qint32 hromadnyTisk)
{
    if (!bulk)
        return {voucher(texts, plainBody(texts))};
    switch (hromadnyTisk) {
    case 1:
        return {voucher(texts, listBody(texts, bulk->rows))};
    case 2: {
        if (bulk->rows.isEmpty())
            return {voucher(texts, oneRowBody(texts, QByteArray()))};
        std::vector<QByteArray> out;
        for (const QString &row : bulk->rows)
            out.push_back(voucher(texts, oneRowBody(texts, R(row))));
        return out;
    }
    case 3:
        return portionVouchers(texts, *bulk);
    default:
        return {voucher(texts, QByteArray())};
    }
}

std::vector<CanvasLine> canvasVoucher(const VoucherTexts &texts)
{
    // The same text as on the receipt printer, so that a name never draws
    // as two lines.
    const VoucherTexts t{oneLine(texts.date), oneLine(texts.name),     oneLine(texts.mealName),
                         oneLine(texts.meal), oneLine(texts.mealSize), oneLine(texts.time),
                         texts.today};
    const QString rule(DoubleWidthColumns, QLatin1Char('-'));
    return {
        {0, 10, QStringLiteral("Stravenka na den:")},
        {40, 20, voucherDate(t.date) + QLatin1Char('.')},
        {95, 14, rule},
        {145, 14, t.name},
        {205, 20, t.mealName + QStringLiteral("  >") + t.meal + QLatin1Char('<')},
        {295, 14, QStringLiteral("Velikost: ") + t.mealSize},
        {330, 14, rule},
        {380, 10, QStringLiteral("Čas tisku:   ") + t.time},
    };
}

void printOnCanvas(const VoucherTexts &texts)
{
    QPrinter printer;
    // Without a printer Qt falls back to writing a PDF file; a voucher must
    // never end up there.
    if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().isEmpty())
        throw std::runtime_error("no default printer");
    printer.setResolution(96);
    printer.setDocName(QStringLiteral("Stravenka"));
    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("the printer refused the document");
    try {
        for (const CanvasLine &line : canvasVoucher(texts)) {
            QFont font(QStringLiteral("Courier New"));
            font.setStyleHint(QFont::TypeWriter);
            font.setFixedPitch(true);
            font.setBold(true);
            font.setPointSize(line.pointSize);
            painter.setFont(font);
            painter.setPen(Qt::black);
            // Text is placed by its top edge.
            painter.drawText(QPointF(5, line.y + QFontMetricsF(font, &printer).ascent()), line.text);
        }
    } catch (...) {
        painter.end();
        throw;
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw std::runtime_error("the document was not printed");
}

void printRaw(const std::vector<QByteArray> &vouchers, RawTarget target, const QString &appDir,
              const QString &queueName)
{
    const QString path = appDir + QStringLiteral("print.txt");
    for (size_t i = 0; i < vouchers.size(); ++i) {
        bool ranOut = false;
        try {
            // Only a regular file of our own, never through a link: a FIFO
            // in its place would hold the issue for good, and a link could
            // hand the voucher to a tty or truncate a file elsewhere. Such a
            // file fails this voucher as any file that cannot be made.
            QFile file;
            if (!platform::openRegularFile(path, file, platform::Links::Refuse, O_WRONLY | O_CREAT | O_TRUNC, 0666))
                throw std::runtime_error("print file not created");
            if (file.write(vouchers[i]) != vouchers[i].size() || !file.flush())
                throw std::runtime_error("print file not written");
            file.close();
            if (file.error() != QFileDevice::NoError)
                throw std::runtime_error("print file not closed");
            ranOut = !send(path, target, queueName);
        } catch (...) {
            logVoucherFailed();
        }
        // A failed voucher leaves nothing behind either, not even a link
        // that leads nowhere (it would fail every voucher after it).
        const QFileInfo left(path);
        if ((left.exists() || left.isSymLink()) && !QFile::remove(path))
            TFormiMealtor::WriteToLog(QStringLiteral(" - Nepodařilo se vymazat soubor \"print.txt\" (vyjímka)"));
        if (ranOut) {
            TFormiMealtor::WriteToLog(
                QStringLiteral(" - Tiskárna nepřevzala soubor \"print.txt\" do %1 s, nevytištěno stravenek: %2")
                    .arg(SendTimeoutMs / 1000)
                    .arg(vouchers.size() - i));
            return;
        }
    }
}

} // namespace imealtor_print
