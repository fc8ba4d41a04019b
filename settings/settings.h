#pragma once
// The settings of "conf.ini" beside the program as the window uses them: the file read, its
// texts decoded, and the default screenshot folder chosen for the user who runs the program.

#include <QLoggingCategory>
#include <QString>
#include <filesystem>

#include "core/sids.h"

namespace kestrin {

// Where start-up notes about conf.ini go ("kestrin.settings"; QT_LOGGING_RULES selects them).
Q_DECLARE_LOGGING_CATEGORY(SettingsLog)

// Configuration's keys as text, under the same names.
struct Settings {
    QString imagePath;                    // IMAGE_PATH: prefix of screenshot file names
    bool screenshotButtonVisible = true;  // SCREENSHOT: the screenshot button is offered
    QString fldigiAddress;  // FLDIGI: "host:port" of the fldigi to follow; empty when none
    QString soundDevice;    // AUDIO: the input device ("default": the system's); empty: none
    // SIDS_URL, CALLSIGN, LATITUDE, LONGITUDE, LOCATOR and the NORAD keys as written, checked by
    // the sender
    SidsKeys sids;
    QString configurationFile;  // the conf.ini that sets them, links followed, to name in messages
};

// A path as the standard library's file functions take it, whatever the characters in it.
std::filesystem::path LocalPath(const QString& path);

// Reads conf.ini in programFolder; a missing or unreadable file leaves the defaults. Without
// IMAGE_PATH, screenshots go into the program folder, or into the user's pictures folder (made
// when missing) when the user cannot write to the program folder, as after a system-wide install.
Settings ReadSettings(const QString& programFolder);

// AUDIO alone, read again from conf.ini in programFolder when listening is switched on, so that
// an edit of the file takes effect without a restart.
QString ReadSoundDevice(const QString& programFolder);

}  // namespace kestrin
