// The terminal program: no arguments; it takes its folder from its own path.
#include "startup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("iMealtor"));

    const ResidentScreens screens = createResidentScreens();
    showIssuingScreen(*screens.formiMealtor);

    // The loop ends when the issuing screen closes.
    return app.exec();
}
