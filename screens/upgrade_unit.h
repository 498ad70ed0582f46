#pragma once
// The service menu's online upgrade: which versions the upgrade site offers,
// the STABLE and BETA upgrade that keeps the previous version in "BackUp",
// and the swap of the active install folder for the offline one. Every
// download has a size bound. Each downloaded file is read once into a new
// file beside the one it replaces, and that copy is what is checked against
// the maker's signature (release_check.h), flushed and renamed into place:
// killed at any instant, the program folder holds a whole program, old or
// new. A failure while files are being replaced puts the previous version
// back; an upgrade killed then is finished or undone by the next one before
// it empties "BackUp", putting back only regular files of root's or its own.
// A program folder, download folder or "BackUp" that another user may write
// is refused, and a download tool that cannot be started is named.
//
// The module knows nothing of the menu's class: the menu hands over what the
// routines touch in an UpgradeMenu.
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QPlainTextEdit;
class QWidget;

namespace upgrade_unit {

enum class Answers {
    OkCancel,
    YesNo,
};

// A modal question with a question icon.
struct Question {
    QString text;
    QString title;
    Answers answers = Answers::OkCancel;
};

// What the routines need from the service menu.
struct UpgradeMenu {
    QPlainTextEdit *MemoCMD = nullptr;              // every message, one appended line each
    QCheckBox *CheckBoxPingAddress = nullptr;       // unticked by the check and the upgrade
    QCheckBox *CheckBoxPingHost = nullptr;          // unticked by the check and the upgrade
    QCheckBox *CheckBoxgetOrd = nullptr;            // unticked by the upgrade only
    std::function<bool(const Question &)> ask;      // true for OK or Yes
    std::function<void()> endProgram;               // ends this process; the system service starts it again
    QString appDir;                                 // program folder, ending in "/"
    QString installFolder;                          // the active installation
    QString onlineInstallFolder;                    // what the active one becomes on the swap
    QString offlineInstallFolder;                   // what takes its place
};

// The program's own choices: questions in message boxes over `parent`, the
// end by leaving the event loop, AppDir and the install folders of
// platform/paths. Any of the widgets may be null.
UpgradeMenu programMenu(QPlainTextEdit *memo, QCheckBox *pingAddress, QCheckBox *pingHost, QCheckBox *getOrd,
                        QWidget *parent);

// A modal message box for `question` over `parent`, its text shown as plain text.
bool askInMessageBox(QWidget *parent, const Question &question);

// Shows the versions in the site's STABLE and BETA folders.
void ButtonCheckVersionClick(const UpgradeMenu &menu);
// Upgrades from the site's folder "iMealtor" (STABLE) or "iMealtor_Beta" (BETA).
void UpGrade(const UpgradeMenu &menu, const QString &folder);
void ButtonUpGradeClick(const UpgradeMenu &menu);
void ButtonUpGradeBetaClick(const UpgradeMenu &menu);
// Swaps the online installation for the offline one and ends the program.
void ButtonUpGradeBeta1Click(const UpgradeMenu &menu);

// Characters 8 to 11 of the second line of the release notes at `path`
// (empty when that line is shorter, or when its first eleven characters are
// not all printable ASCII: the signing tool signs no such notes); no value
// when the file cannot be read.
std::optional<QString> releaseVersion(const QString &path);

// Called before each step of an upgrade that writes into the program folder,
// with the step's name ("stage iMealtor", "back up iMealtor", "replace
// iMealtor", ...); false fails that step as a disk error would. Empty in the
// program: tests watch or break the upgrade step by step.
extern std::function<bool(const QString &step)> beforeInstallStep;

void resetForTest();

} // namespace upgrade_unit
