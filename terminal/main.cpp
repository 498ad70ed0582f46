// The terminal program: no arguments; it takes its folder from its own path.
#include "startup.h"

#include "platform/terminationsignals.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("iMealtor"));

    const ResidentScreens screens = createResidentScreens();
    TFormiMealtor &issuing = *screens.formiMealtor;
    endWithIssuingScreen(app, issuing);

    // The service manager stops and restarts the program with SIGTERM: it
    // ends as a closed screen does, its end logged and its ports closed.
    platform::TerminationSignals termination;
    QObject::connect(&termination, &platform::TerminationSignals::received, &issuing,
                     [&issuing] { stopAfterRunningIssue(issuing); });

    showIssuingScreen(issuing);
    return app.exec();
}
