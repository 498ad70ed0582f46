#pragma once
// The bulk-issue overlay: a borderless panel over the upper part of the
// issuing screen. When nothing of the diner's day list was issued before, it
// lists the meals just issued in bulk with their portion counts; otherwise the
// meals already issued to the diner today with count and time. Any tap hides it.
#include "ui_hromadny_vydej_unit.h"

#include "clickablelabel.h"

#include <QWidget>

#include <array>
#include <vector>

class TFormHromadnyVydej : public QWidget, public Ui::TFormHromadnyVydej {
    Q_OBJECT
public:
    explicit TFormHromadnyVydej(QWidget *parent = nullptr);
    ~TFormHromadnyVydej() override;

    void FormCreate();
    // Fills the rows from the last order query and the last bulk issue.
    void FormShow();
    // Hides the twelve row labels.
    void FormHide();

    // Rows of the last order query's day list (1..10) that hold a meal
    // already issued to the diner. The day list also carries the orders still
    // to issue, so its length alone does not tell whether anything was issued.
    static std::vector<int> issuedDayListRows();

    // Meal symbol and row text labels of rows 1..6 (index 0 unused).
    std::array<QLabel *, 7> labelJidlo() const;
    std::array<ClickableLabel *, 7> labelNazev() const;

public slots:
    void Image1Click();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

namespace hromadny_vydej_unit {

// The one overlay, created at start after the radio screen; null before.
extern TFormHromadnyVydej *FormHromadnyVydej;

} // namespace hromadny_vydej_unit
