/*
 * Supplies the screenshot command's steps. They are a day-stamped bitmap name under the image
 * path, a bitmap encoded in memory and handed to SaveWhole, and a detached start of the converter
 * with a fixed argument list. Each step that can fail returns an empty optional on success and the
 * error text otherwise.
 */
#include "ui/screenshot.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QProcess>

#include "pass/frames_out.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace kestrin {

// The date is written as two-digit day, two-digit month and four-digit year. imagePath is
// concatenated as given, with no separator added, so it must already end in one.
QString ScreenshotFileName(const QString& imagePath, QDate day) {
    return imagePath + QStringLiteral("kestrin_") + day.toString(QStringLiteral("ddMMyyyy")) +
           QStringLiteral(".bmp");
}

QStringList ConverterArguments(const QString& bitmapPath) {
    return {QStringLiteral("-out"),
            QStringLiteral("png"),
            QStringLiteral("-transpcolor"),
            QStringLiteral("240"),
            QStringLiteral("240"),
            QStringLiteral("240"),
            QStringLiteral("-colors"),
            QStringLiteral("256"),
            QStringLiteral("-quiet"),
            QStringLiteral("-crop"),
            QStringLiteral("1"),
            QStringLiteral("95"),
            QStringLiteral("659"),
            QStringLiteral("445"),
            QStringLiteral("-D"),
            bitmapPath};
}

std::optional<QString> SaveBitmap(const QImage& image, const QString& path) {
    // Made in memory first: the file is written whole or not at all (SaveWhole).
    QByteArray bitmap;
    QBuffer buffer(&bitmap);
    // An encoding failure returns the writer's reason before anything touches the disk.
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    if (!writer.write(image)) return writer.errorString();
    return SaveWhole(path, bitmap);
}

std::optional<QString> StartConverter(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_SHOWMINIMIZED;
    });
#endif
    // startDetached does not wait, so the converter's own outcome or exit code is never seen here.
    // Only a failed start is reported.
    if (process.startDetached()) return std::nullopt;
    return process.errorString();
}

}  // namespace kestrin
