#pragma once
// Meal vouchers. A receipt printer of 48 columns gets ESC/POS bytes with the
// Czech letters in ISO 8859-2, one file "print.txt" per voucher, copied to the
// printer device or handed to a print queue; the desktop printing system gets
// the voucher drawn on its default printer's canvas. The builders here take
// the texts the issuing screen shows and touch no widget; a control character
// in a text prints as the logs write it (a blank for a line break or tab, a
// "?" for any other), so only the voucher's own commands reach the printer.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace imealtor_print {

// The Czech letters of a UTF-8 text as their single ISO 8859-2 bytes; every
// other byte, other multi-byte letters included, stays as it is.
QByteArray PrekodujCZPrint(const QByteArray &utf8);
QByteArray PrekodujCZPrint(const QString &text);

// What a voucher shows, as the issuing screen has just painted it.
struct VoucherTexts {
    QString date;     // DateLabel: Czech day and date
    QString name;     // NameLabel: the diner
    QString mealName; // LabelMealName
    QString meal;     // MealLabel: the meal symbol
    QString mealSize; // MealSizeLabel
    QString time;     // TimeLabel: the clock
    QDate today;      // the print date of the footer
};

// The meals of a bulk issue for its vouchers.
struct BulkMeals {
    // Texts of the overlay's row labels that are shown, row 1 to 6 in order.
    QStringList rows;
    // Portions the issue confirmed of ordered items 1..6 ([0] unused).
    std::array<quint32, 7> portions{};
    // Meal names of ordered items 1..6 as the server sent them ([0] unused).
    std::array<QByteArray, 7> mealNames{};
};

// The ESC/POS byte stream of every voucher of one print, in printing order:
// one for a plain issue (bulk null); for a bulk issue as hromadnyTisk says
// (0 and unknown values: one voucher with header and footer only; 1: one
// voucher listing every row; 2: one per row; 3: one per confirmed portion).
// At least one voucher always.
std::vector<QByteArray> escPosVouchers(const VoucherTexts &texts, const BulkMeals *bulk, qint32 hromadnyTisk);

// One line of the voucher on the printer canvas: its top edge in printer
// units (96 per inch), font size in points, text.
struct CanvasLine {
    int y;
    int pointSize;
    QString text;
};
std::vector<CanvasLine> canvasVoucher(const VoucherTexts &texts);

// Draws the voucher on the default printer of the printing system and ends
// the document in every case. Throws std::runtime_error when there is no
// printer or the document could not be printed.
void printOnCanvas(const VoucherTexts &texts);

// How the ESC/POS vouchers leave the terminal.
enum class RawTarget {
    Device, // copied to the printer device (platform/paths)
    Queue,  // handed to the print queue named queueName with "lp -d"
};

// A send that takes longer is ended: a stalled printer must not hold the
// counter.
inline constexpr int SendTimeoutMs = 10000;

// Writes each voucher to appDir + "print.txt" as raw bytes, sends it and
// deletes the file. Every voucher is tried on its own: a failure is logged
// and the next one follows. A send that runs out of time is logged and ends
// the print, since the printer has stopped taking data. Never throws.
void printRaw(const std::vector<QByteArray> &vouchers, RawTarget target, const QString &appDir,
              const QString &queueName);

} // namespace imealtor_print
