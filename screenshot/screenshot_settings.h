#pragma once
// The screenshot settings as the window uses them: "conf.ini" beside the program read, its path
// decoded, and the default folder chosen for the user who runs the program.

#include <QString>

namespace kestrin {

struct ScreenshotSettings {
    QString imagePath;          // prefix of screenshot file names
    bool buttonVisible = true;  // the screenshot button is offered
    QString configurationFile;  // the conf.ini that sets them, links followed, to name in messages
};

// Reads conf.ini in programFolder; a missing or unreadable file leaves the defaults. Without
// IMAGE_PATH, screenshots go into the program folder, or into the user's pictures folder (made
// when missing) when the user cannot write to the program folder, as after a system-wide install.
ScreenshotSettings ReadScreenshotSettings(const QString& programFolder);

}  // namespace kestrin
