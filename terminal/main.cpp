// The terminal program: no arguments; it takes its folder from its own path.
#include "imealtor_unit.h"
#include "hromadny_vydej_unit.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("iMealtor"));

    // The resident screens come into being in this order, each owned by the
    // application for the whole run: FormiMealtor, porce2, porce, FormService,
    // FormNews, FormConfig, FormRadio, FormHromadnyVydej, FormPin,
    // FormHistory. The issuing screen is first, so its creation runs while
    // none of the others exists. The replacement-issue screen is made only
    // when it is opened.
    auto *formiMealtor = new TFormiMealtor;
    // porce2, porce, FormService, FormNews, FormConfig and FormRadio come here.
    auto *formHromadnyVydej = new TFormHromadnyVydej;
    // FormPin and FormHistory follow here.

    if (imealtor_unit::FullScreen)
        formiMealtor->showFullScreen();
    else
        formiMealtor->show();

    // The loop ends when the issuing screen closes.
    const int rc = app.exec();
    delete formHromadnyVydej;
    delete formiMealtor;
    return rc;
}
