#pragma once
// The program's screens, created in their fixed order and shown as the
// configuration says. The program's main and the start-up bench share it, so
// the bench measures exactly what a real start does.
#include "imealtor_unit.h"
#include "history_unit.h"
#include "hromadny_vydej_unit.h"
#include "config_unit.h"
#include "news_unit.h"
#include "service_unit.h"
#include "pin_unit.h"
#include "porce_unit.h"
#include "porce_unit_2.h"
#include "radio_unit.h"

#include <QCoreApplication>

#include <memory>

// Every screen the application owns for the whole run. Members are destroyed
// in reverse order, so the issuing screen, made first, goes last.
struct ResidentScreens {
    std::unique_ptr<TFormiMealtor> formiMealtor;
    std::unique_ptr<Tporce2> porce2;
    std::unique_ptr<Tporce> porce;
    std::unique_ptr<TFormService> formService;
    std::unique_ptr<TFormNews> formNews;
    std::unique_ptr<TFormConfig> formConfig;
    std::unique_ptr<TFormRadio> formRadio;
    std::unique_ptr<TFormHromadnyVydej> formHromadnyVydej;
    std::unique_ptr<TFormPin> formPin;
    std::unique_ptr<TFormHistory> formHistory;
};

// The resident screens come into being in this order: FormiMealtor, porce2,
// porce, FormService, FormNews, FormConfig, FormRadio, FormHromadnyVydej,
// FormPin, FormHistory. The issuing screen is first, so its creation runs
// while none of the others exists. The replacement-issue screen is made only
// when it is opened.
ResidentScreens createResidentScreens();

// Shows the issuing screen, full screen when FullScreen is set.
void showIssuingScreen(TFormiMealtor &form);

// The program's life is the issuing screen's: the event loop ends when it
// closes, whatever other screen is still shown.
void endWithIssuingScreen(QCoreApplication &app, TFormiMealtor &form);

// A stop from outside (the service manager's SIGTERM, an interrupt, a
// hang-up): the issuing screen closes, which logs the end and closes the
// ports, and the event loop ends. A running transaction ends whole first;
// an issue that waits or is armed is dropped and none starts any more.
void stopAfterRunningIssue(TFormiMealtor &form);
