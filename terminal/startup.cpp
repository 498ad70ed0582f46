#include "startup.h"

#include <QGuiApplication>

ResidentScreens createResidentScreens()
{
    ResidentScreens screens;
    screens.formiMealtor = std::make_unique<TFormiMealtor>();
    screens.porce2 = std::make_unique<Tporce2>();
    screens.porce = std::make_unique<Tporce>();
    screens.formService = std::make_unique<TFormService>();
    screens.formNews = std::make_unique<TFormNews>();
    screens.formConfig = std::make_unique<TFormConfig>();
    screens.formRadio = std::make_unique<TFormRadio>();
    screens.formHromadnyVydej = std::make_unique<TFormHromadnyVydej>();
    screens.formPin = std::make_unique<TFormPin>();
    screens.formHistory = std::make_unique<TFormHistory>();
    return screens;
}

void showIssuingScreen(TFormiMealtor &form)
{
    if (imealtor_unit::FullScreen)
        form.showFullScreen();
    else
        form.show();
}

void endWithIssuingScreen(QCoreApplication &app, TFormiMealtor &form)
{
    if (auto *gui = qobject_cast<QGuiApplication *>(&app))
        gui->setQuitOnLastWindowClosed(false);
    QObject::connect(&form, &TFormiMealtor::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
}

void stopAfterRunningIssue(TFormiMealtor &form)
{
    // Taken at once: a diner waiting behind the running transaction, or one
    // whose tick is armed, would otherwise be queried and confirmed while
    // the screen closes, after the end is logged and the reader closed.
    form.stopIssuing();
    const auto stop = [&form] {
        form.close();
        QCoreApplication::quit();
    };
    // The transaction lets pending events run while it paints, and the stop
    // can be one of them: closing there would log the end and close the
    // reader before the meal is confirmed and its frames are sent.
    if (imealtor_unit::TransactionRunning)
        QObject::connect(&form, &TFormiMealtor::transactionEnded, &form, stop, Qt::SingleShotConnection);
    else
        stop();
}
